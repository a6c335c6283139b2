// cw_audio_gen: writes a Morse test recording (WAV, FLAC or OGG) from the tests' own generator and
// prints what it wrote: the sent text, the length and the measured signal-to-noise ratio.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cw_audio.h"

// Parses the command line and then takes one of two routes to an audio file. If stations are asked
// for, it builds a pileup from random and hand-given stations, generates it, writes it and can
// list the stations in a truth file. Otherwise it generates one sender's audio from the options,
// writes it and can save the key-down times. Both routes save the audio before any side file and
// print a summary last, so a summary on stdout means the audio was written. The exit code is 1
// when the audio cannot be written, and 2 for a station with too few fields or an unreadable text
// file.
int main(int argc, char** argv) {
    cwaudio::Options o;
    std::string out, textFile, keyingFile;
    int channels = 1;
    CLI::App app{"Writes Morse audio for tests and measurements"};
    app.add_option("-o,--output", out, "audio file to write (.wav, .flac, .ogg)")->required();
    app.add_option("--text", o.text, "text to send");
    app.add_option("--text-file", textFile, "file holding the text to send");
    app.add_option("--wpm", o.wpm, "speed in words per minute (PARIS)");
    app.add_option("--char-wpm", o.charWpm, "Farnsworth character speed");
    app.add_option("--tone", o.toneHz, "tone frequency in Hz");
    app.add_option("--drift", o.driftHz, "pitch change from start to end, Hz");
    app.add_option("--rise-ms", o.riseMs, "rise and fall time of the marks, ms");
    app.add_option("--amplitude", o.amplitude, "tone peak, full scale 1.0");
    app.add_option("--rate", o.sampleRate, "sample rate, Hz");
    app.add_option("--snr", o.snrDb, "tone power while key down over noise power in 3 kHz, dB");
    app.add_option("--seed", o.seed, "noise seed");
    app.add_option("--fading-hz", o.fadingHz, "rate of the fading, Hz");
    app.add_option("--fading-db", o.fadingDb, "depth of the fading, dB");
    std::string channel;
    // Kept as a name because it stands for two numbers, which are looked up after parsing. The
    // check makes the parser refuse any other name.
    app.add_option("--channel", channel, "HF channel conditions: good, moderate, poor or flutter")
        ->check(CLI::IsMember({"good", "moderate", "poor", "flutter"}));
    app.add_option("--doppler", o.dopplerHz, "two-path HF channel: Doppler spread, Hz");
    app.add_option("--path-delay", o.pathDelayMs, "two-path HF channel: second path's delay, ms");
    app.add_option("--qrn-rate", o.qrnPerSecond, "static crashes per second");
    app.add_option("--qrn-db", o.qrnDb, "static crashes' starting RMS over the tone's peak, dB");
    app.add_option("--qrn-ms", o.qrnMs, "static crashes' decay time constant, ms");
    app.add_option("--carrier-offset", o.carrierOffsetHz, "a steady carrier this far from the tone, Hz");
    app.add_option("--carrier-db", o.carrierDb, "the carrier's level relative to the tone, dB");
    app.add_option("--later-wpm", o.laterWpm, "the speed the sender changes to");
    app.add_option("--later-at", o.laterAtSeconds, "when the speed changes, seconds");
    app.add_option("--second-text", o.secondText, "text of a second station");
    app.add_option("--second-db", o.secondDb, "second station's level relative to the first, dB");
    app.add_option("--second-offset", o.secondOffsetHz, "second station's offset, Hz");
    app.add_option("--second-wpm", o.secondWpm, "second station's speed");
    app.add_option("--lead", o.leadSeconds, "seconds before the first mark");
    app.add_option("--tail", o.tailSeconds, "seconds after the last mark");
    app.add_option("--gain", o.gain, "gain applied to everything");
    app.add_option("--channels", channels, "channels to write (the signal is on the left)");
    app.add_option("--keying", keyingFile, "also write the key-down intervals (start end, seconds)");
    // A pileup: many stations over one noise, for the skimmer.
    int stations = 0;
    // Pileup levels are over the noise in 500 Hz, while --snr counts the noise in 3 kHz. The same
    // signal reads 10 log10(3000 / 500) = 7.8 dB higher here, so 20 dB in 500 Hz is about 12.2 dB
    // in 3 kHz.
    double seconds = 60, lowHz = 300, highHz = 2900, spacing = 100, snrLow = 6, snrHigh = 20;
    double wpmLow = 20, wpmHigh = 35, noiseSigma = 0.005, stationDrift = 0, stationFadingHz = 0;
    double stationFadingDb = 0, carrierDb = 20;
    // A vector lets the option be given several times, each value adding a station.
    std::vector<std::string> given;
    std::vector<double> carriers;
    std::string truthFile;
    app.add_option("--stations", stations, "a pileup of this many random stations");
    app.add_option("--station", given, "a station of the pileup: CALL,HZ,WPM,SNR500[,DRIFT[,TEXT]]");
    app.add_option("--seconds", seconds, "pileup: length of the audio");
    app.add_option("--low-hz", lowHz, "pileup: lowest pitch");
    app.add_option("--high-hz", highHz, "pileup: highest pitch");
    app.add_option("--spacing", spacing, "pileup: least spacing of the pitches, Hz");
    app.add_option("--snr-low", snrLow, "pileup: lowest level, dB over the noise in 500 Hz");
    app.add_option("--snr-high", snrHigh, "pileup: highest level, dB over the noise in 500 Hz");
    app.add_option("--wpm-low", wpmLow, "pileup: lowest speed");
    app.add_option("--wpm-high", wpmHigh, "pileup: highest speed");
    app.add_option("--noise", noiseSigma, "pileup: the noise's standard deviation, full scale 1.0");
    app.add_option("--station-drift", stationDrift, "pileup: every station's pitch moves this much, Hz");
    app.add_option("--station-fading-hz", stationFadingHz, "pileup: every station fades at this rate");
    app.add_option("--station-fading-db", stationFadingDb, "pileup: depth of the fading, dB");
    app.add_option("--carrier", carriers, "pileup: a steady carrier at this pitch, Hz");
    app.add_option("--carrier-snr", carrierDb, "pileup: the carriers' level over the noise in 500 Hz, dB");
    app.add_option("--truth", truthFile, "pileup: write the stations (call hz wpm snr500 measured)");
    // Returns from main on a parse error or --help. Options that were not given keep the defaults
    // their variables were set to above.
    CLI11_PARSE(app, argc, argv);

    // Either option selects the pileup, and both can be combined. Of the single sender's settings
    // only the sample rate, rise time and seed carry over; --text, --wpm, --snr and the like have
    // no effect here.
    if (stations > 0 || !given.empty()) {
        cwaudio::PileupOptions p;
        p.seconds = seconds;
        p.sampleRate = o.sampleRate;
        p.noiseSigma = noiseSigma;
        p.riseMs = o.riseMs;
        p.seed = o.seed;
        p.carrierHz = carriers;
        p.carrierSnr500Db = carrierDb;
        // This assignment replaces the whole list, so it has to come before the given stations are
        // appended, or they would be lost. It uses the same seed as the generator.
        if (stations > 0)
            p.stations = cwaudio::randomStations(stations, lowHz, highHz, spacing, snrLow, snrHigh, wpmLow, wpmHigh, o.seed);
        // "DL1ABC,700,25,12" splits into four fields: the drift keeps its default and the text
        // becomes "CQ TEST DL1ABC DL1ABC TEST". A fifth field sets the drift and a sixth the text,
        // which therefore cannot hold a comma.
        for (const std::string& g : given) {
            std::vector<std::string> f;
            std::stringstream ss(g);
            for (std::string part; std::getline(ss, part, ',');) f.push_back(part);
            if (f.size() < 4) {
                std::cerr << "cw_audio_gen: --station " << g << ": CALL,HZ,WPM,SNR500 at least\n";
                return 2;
            }
            cwaudio::Station st;
            st.call = f[0];
            st.toneHz = std::stod(f[1]);
            st.wpm = std::stod(f[2]);
            st.snr500Db = std::stod(f[3]);
            if (f.size() > 4) st.driftHz = std::stod(f[4]);
            st.text = f.size() > 5 ? f[5] : "CQ TEST " + st.call + " " + st.call + " TEST";
            st.repeatPauseSeconds = 3;
            p.stations.push_back(st);
        }
        // Runs over random and given stations alike, so it must follow both. A --station-drift of
        // 0 leaves each station's own drift alone, and any other value replaces it. The fading is
        // set in every case.
        for (cwaudio::Station& st : p.stations) {
            if (stationDrift != 0) st.driftHz = stationDrift;
            st.fadingHz = stationFadingHz;
            st.fadingDb = stationFadingDb;
        }
        const cwaudio::Pileup a = cwaudio::generatePileup(p);
        std::string error;
        if (!cwaudio::writeAudio(out, a.samples, a.sampleRate, &error, channels)) {
            std::cerr << "cw_audio_gen: cannot write " << out << ": " << error << "\n";
            return 1;
        }
        if (!truthFile.empty()) {
            std::ofstream t(truthFile);
            for (size_t i = 0; i < a.stations.size(); ++i) {
                const cwaudio::Station& st = a.stations[i];
                // The pitch listed is the one halfway through a linear drift: a station starting
                // at 700 Hz and drifting 20 Hz is listed at 710. The measured levels share the
                // stations' index, so both must stay in the same order.
                t << st.call << ' ' << st.toneHz + st.driftHz / 2 << ' ' << st.wpm << ' ' << st.snr500Db << ' '
                  << a.measuredSnr500Db[i] << '\n';
            }
        }
        std::printf("stations: %zu\nseconds: %.3f\nrate: %d\n", a.stations.size(), double(a.samples.size()) / a.sampleRate,
                    a.sampleRate);
        return 0;
    }

    // Done after parsing, so a named channel overrides --doppler and --path-delay wherever they
    // stand on the command line; "moderate" gives 0.5 Hz and 1 ms. The result needs no test
    // because the parser has already limited the names.
    if (!channel.empty()) cwaudio::channelPreset(channel, &o.dopplerHz, &o.pathDelayMs);
    // The file's whole content replaces --text when both are given.
    if (!textFile.empty()) {
        std::ifstream in(textFile);
        if (!in) {
            std::cerr << "cw_audio_gen: cannot read " << textFile << "\n";
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        o.text = ss.str();
    }
    const cwaudio::Audio a = cwaudio::generate(o);
    std::string error;
    if (!cwaudio::writeAudio(out, a.samples, a.sampleRate, &error, channels)) {
        std::cerr << "cw_audio_gen: cannot write " << out << ": " << error << "\n";
        return 1;
    }
    if (!keyingFile.empty()) {
        std::ofstream k(keyingFile);
        // Key-up stretches are left out, so each line is one mark. A lone "E" at 20 WPM after the
        // default lead gives "0.5 0.56", one unit being 1.2 / 20 = 0.06 s. A second station's
        // marks are not included.
        for (const cwaudio::KeyInterval& i : a.keying)
            if (i.down) k << i.start << ' ' << i.end << '\n';
    }
    // The text printed is what was keyed, upper-cased and without unknown characters, so it can
    // differ from the input. Without noise the ratio is infinite and prints as "inf", which a
    // script reading this output must accept.
    std::printf("text: %s\nseconds: %.3f\nrate: %d\nsnr_db: %.2f\ncrashes: %zu\n", a.sentText.c_str(), a.seconds(),
                a.sampleRate, a.measuredSnrDb, a.crashes);
    return 0;
}
