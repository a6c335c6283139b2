/*
 * Carries out the requests that other programs send as datagrams. When the Request event is
 * serviced, the waiting requests are taken one after another and parsed. Text becomes items at the
 * back of tx.remoteText, while an escape such as speed or tone acts at once and may so take effect
 * before earlier text has been keyed. What has to last from one request to the next, such as word
 * mode or a reply waiting for its text, is held in one Session. startCwdaemonListener replaces
 * that Session, so it has to run before requests are handled.
 */
#include "station/cwdaemon_listener.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/machine.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "station/cwdaemon_protocol.h"
#include "pc/pc_outputs.h"
#include "transmitter/keyer.h"
#include "transmitter/keying_options.h"
#include "transmitter/remote_text.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

using cwdaemon::EscapeRequest;
using cwdaemon::TextRequest;

// cwdaemon's own limits for the values of its requests.
constexpr long kSlowestWpm = 4, kFastestWpm = 60;
constexpr long kHighestTone = 4000;
constexpr long kLongestPttDelayMs = 50;
constexpr long kLongestTuneS = 10;
constexpr long kWeightLimit = 50;
// A logger's messages are a line or two; far more waiting is a runaway sender, not a message.
constexpr size_t kMostItemsWaiting = 4096;

struct Session {
    CwdaemonOptions options;
    bool replyPending = false;  // an Esc h waits for the text it answers
    std::string replyText;
    bool wordMode = false;
    int mutedSidetoneOff = -1;  // the sidetone setting an Esc 3 0 silenced, -1 when not silenced
    std::set<std::string> told;
};

Session session;

void tellOnce(const std::string& what, const std::string& text) {
    if (session.told.insert(what).second) platform::notice("cwdaemon: " + text);
}

RemoteItem answer(int sender, std::string text) {
    RemoteItem item;
    item.kind = RemoteItem::Kind::Answer;
    item.value = sender;
    item.text = std::move(text);
    return item;
}

// Switches to transmitting as F6 does, unless the station transmits already.
void beginTransmission() {
    // The call is a toggle, so it must not run while the station transmits. remoteTx is set only
    // when the switch happens here, so an abort or PTT off does not end a transmission the
    // operator began.
    if (run.txMode == 0) {
        toggleRxTx();
        tx.remoteTx = 1;
    }
    tx.remoteTxEnded = 0;
}

void append(std::vector<RemoteItem> items) {
    for (RemoteItem& item : items) {
        // The limit is tested for each item, so a message that crosses it keeps its beginning:
        // with 4090 waiting, a message of 10 items leaves its first 6.
        if (tx.remoteText.size() >= kMostItemsWaiting) {
            tellOnce("full", "more text than a message holds is waiting; the rest of it is dropped");
            break;
        }
        tx.remoteText.push_back(std::move(item));
    }
}

bool canTransmit() {
    if (run.inputMode != '8') return true;
    tellOnce("mode 8", "the element-file reader (input mode 8) does not transmit; requests to key are ignored");
    return false;
}

void keyText(const TextRequest& text, int sender) {
    // A text that keys nothing, such as "++", is dropped together with its speed steps, and a
    // reply asked for by Esc h stays pending for the next text.
    if (!text.keyable || !canTransmit()) return;
    std::vector<RemoteItem> items = text.items;
    if (text.caretReply) items.push_back(answer(sender, *text.caretReply + "\r\n"));
    if (session.replyPending) {
        items.push_back(answer(sender, "h" + session.replyText + "\r\n"));
        session.replyPending = false;
    }
    beginTransmission();
    append(std::move(items));
}

// The field is signed, and the cast hands on the same 16 bits unsigned: a stored -32536 goes out
// as 33000.
void programSidetone() { programTimer2(static_cast<uint16_t>(tx.sidetoneDivisor)); }

void unmute() {
    if (session.mutedSidetoneOff < 0) return;
    cfg.sidetoneOff = static_cast<int16_t>(session.mutedSidetoneOff);
    session.mutedSidetoneOff = -1;
}

void setTone(long hz) {
    if (hz == 0) {
        // Only the first of several zero tones saves the setting; a second would save the 1
        // written below, and unmute could no longer restore the operator's choice.
        if (session.mutedSidetoneOff < 0) session.mutedSidetoneOff = cfg.sidetoneOff;
        cfg.sidetoneOff = 1;
        speakerGate(false);
        return;
    }
    unmute();
    tx.sidetoneDivisor = sidetoneDivisorFor(static_cast<int>(hz));
    programSidetone();
}

void setSpeed(long wpm) {
    setRequestedWpm(static_cast<int>(wpm));
    const int keyed = wpmForUnit(tx.txUnit);
    if (keyed != wpm)
        platform::stationNotice("cwdaemon: " + std::to_string(wpm) + " WPM asked for, " + std::to_string(keyed) +
                                " WPM keyed (transmit unit " + std::to_string(tx.txUnit) + ")");
}

// The words not yet begun are dropped; in word mode the word being keyed is finished first.
void abortMessage() {
    if (session.wordMode) {
        // With "st de k" waiting, the first blank is at index 2 and only "st" is left. Without a
        // blank find_if returns the end and nothing is erased.
        auto blank = std::find_if(tx.remoteText.begin(), tx.remoteText.end(), [](const RemoteItem& i) {
            return i.kind == RemoteItem::Kind::Character && i.code == ' ';
        });
        tx.remoteText.erase(blank, tx.remoteText.end());
        if (tx.remoteText.empty() && tx.remoteTx == 1 && tx.remotePttHeld == 0) tx.remoteTxEnded = 1;
        return;
    }
    tx.remoteText.clear();
    discardWaitingCharacters();
    cutKeyingShort();
    if (run.txMode == 1 && tx.remoteTx == 1) toggleRxTx();
}

void setPtt(bool on) {
    if (on) {
        if (!canTransmit()) return;
        beginTransmission();
        if (tx.remoteTx == 1) tx.remotePttHeld = 1;
        return;
    }
    tx.remotePttHeld = 0;
    // With items still waiting the end is not marked here, so PTT off does not cut off text
    // already accepted.
    if (tx.remoteTx == 1 && tx.remoteText.empty()) tx.remoteTxEnded = 1;
}

void tune(long seconds) {
    if (seconds <= 0 || !canTransmit()) return;
    RemoteItem item;
    item.kind = RemoteItem::Kind::Tune;
    // The limit is applied before the conversion, so the milliseconds fit int32_t: 25 seconds
    // become 10, stored as 10000.
    item.value = static_cast<int32_t>(std::min(seconds, kLongestTuneS) * 1000);
    beginTransmission();
    append({item});
}

// Waiting text, a held PTT and the record of notices already given outlast a reset. The speed
// returns to the receiver's unit, not to a fixed default.
void reset() {
    tx.requestedWpm = 0;
    tx.txUnit = rx.rxUnit;
    applyTxUnit();
    unmute();
    tx.sidetoneDivisor = keyingOptions.sidetoneDivisor;
    programSidetone();
    tx.pttLeadMs = keyingOptions.pttLeadMs;
    session.wordMode = false;
    session.replyPending = false;
}

void notAvailable(char code) {
    const std::string name = cwdaemon::escapeName(code);
    tellOnce(std::string("escape ") + code, "the request Esc " + std::string(1, code) + " (" + name +
                                                ") is not available here; it is ignored");
}

void escape(const EscapeRequest& e) {
    const std::optional<long> n = cwdaemon::requestNumber(e.value);
    // A value out of cwdaemon's range is ignored, as cwdaemon ignores it.
    switch (e.code) {
        case '0': reset(); break;
        case '2':
            if (n && *n >= kSlowestWpm && *n <= kFastestWpm) setSpeed(*n);
            break;
        case '3':
            if (n && *n >= 0 && *n <= kHighestTone) setTone(*n);
            break;
        case '4': abortMessage(); break;
        case '5':
            // The exception leaves through serviceRequests too, so the requests behind this one
            // are not taken.
            if (session.options.allowExit) throw platform::RunAbandoned{"ended by a cwdaemon exit request"};
            tellOnce("exit", "the exit request (Esc 5) is ignored; --cwdaemon-exit lets it end the run");
            break;
        case '6': session.wordMode = true; break;
        case '7':
            if (n && *n != 0 && *n >= -kWeightLimit && *n <= kWeightLimit)
                tellOnce("weight", "weighting is not available; the elements keep their standard weight");
            break;
        case 'a':
            if (n && (*n == 0 || *n == 1)) setPtt(*n == 1);
            break;
        case 'c':
            if (n) tune(*n);
            break;
        case 'd':
            // Too long a delay is cut to the limit, not ignored: 80 gives 50.
            if (n && *n >= 0) tx.pttLeadMs = static_cast<int16_t>(std::min(*n, kLongestPttDelayMs));
            break;
        case 'h':
            // A second Esc h before any text replaces the first. With the value "abc" the answer
            // queued is "habc" and a line end.
            session.replyText = e.value;
            session.replyPending = true;
            break;
        default: notAvailable(e.code); break;
    }
}

void serviceRequests() {
    while (const auto request = platform::takeRequest()) handleCwdaemonRequest(*request);
}

}  // namespace

void startCwdaemonListener(const CwdaemonOptions& options) {
    session = Session{};
    session.options = options;
    platform::bindEvent(platform::Event::Request, serviceRequests);
}

void handleCwdaemonRequest(const platform::Request& request) {
    const cwdaemon::ParsedRequest parsed = cwdaemon::parseRequest(request.bytes);
    if (const auto* text = std::get_if<TextRequest>(&parsed)) keyText(*text, request.sender);
    else escape(std::get<EscapeRequest>(parsed));
}

}  // namespace didah
