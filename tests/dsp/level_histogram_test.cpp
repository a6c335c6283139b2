// The sliding percentile the noise floor and the signal level are read from: true to a quarter
// decibel, forgetting what left the window, moved whole when the filter changes.
#include "dsp/level_histogram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::LevelHistogram;

double db(double level) { return 20 * std::log10(level); }
double level(double db) { return std::pow(10.0, db / 20); }

TEST(LevelHistogram, PercentilesAreTrueToAQuarterDecibel) {
    LevelHistogram h(1000);
    for (int k = -100; k < 0; ++k) h.add(level(k));  // -100 .. -1 dB, one of each
    EXPECT_EQ(h.filled(), 100u);
    struct Case {
        double p, db;
    };
    for (Case c : {Case{0.0, -100}, Case{0.08, -92}, Case{0.5, -50}, Case{0.7, -30}, Case{0.99, -1}}) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(db(h.percentile(c.p)), c.db, 0.25);
    }
}

TEST(LevelHistogram, WhatLeftTheWindowIsForgotten) {
    LevelHistogram h(100);
    for (int i = 0; i < 100; ++i) h.add(0.001);
    for (int i = 0; i < 99; ++i) h.add(0.1);
    EXPECT_NEAR(db(h.percentile(0.0)), -60, 0.25);  // one quiet value is left
    h.add(0.1);
    EXPECT_EQ(h.filled(), 100u);
    EXPECT_NEAR(db(h.percentile(0.0)), -20, 0.25);
}

TEST(LevelHistogram, AShiftMovesEveryLevelAndStopsAtTheEnds) {
    LevelHistogram h(100);
    for (int i = 0; i < 50; ++i) h.add(0.01);  // -40 dB
    for (int i = 0; i < 50; ++i) h.add(1.0);   //   0 dB
    h.shift(-6);
    EXPECT_NEAR(db(h.percentile(0.25)), -46, 0.25);
    EXPECT_NEAR(db(h.percentile(0.75)), -6, 0.25);
    // The newest values are the shifted ones too: the next to leave is the oldest.
    h.add(1.0);
    EXPECT_NEAR(db(h.percentile(0.0)), -46, 0.25);
    // Beyond either end a level stays in the last bin.
    h.shift(+200);
    EXPECT_NEAR(db(h.percentile(0.0)), LevelHistogram::lowestDb + LevelHistogram::bins * LevelHistogram::binDb, 0.25);
    h.shift(-400);
    EXPECT_NEAR(db(h.percentile(1.0 - 1e-9)), LevelHistogram::lowestDb, 0.25);
}

TEST(LevelHistogram, SilenceAndOverloadFallInTheEndBins) {
    LevelHistogram h(10);
    h.add(0.0);
    h.add(1e6);
    EXPECT_NEAR(db(h.percentile(0.0)), LevelHistogram::lowestDb, 0.25);
    EXPECT_NEAR(db(h.percentile(0.99)), LevelHistogram::lowestDb + LevelHistogram::bins * LevelHistogram::binDb, 0.25);
}

TEST(LevelHistogram, ResetEmptiesIt) {
    LevelHistogram h(10);
    for (int i = 0; i < 20; ++i) h.add(0.5);
    h.reset();
    EXPECT_EQ(h.filled(), 0u);
    EXPECT_EQ(h.percentile(0.5), 0.0);
    h.add(0.001);
    EXPECT_NEAR(db(h.percentile(0.5)), -60, 0.25);
}

}  // namespace
