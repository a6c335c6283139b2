/*
 * Measures how many receive ticks the machine completes in a second and derives the pacing count
 * cfg.delayCount from it. calibrate() runs countOneSecond() twice, both counting in
 * run.calibTicks: the first result feeds delayCountFor(), the second is only displayed.
 * cfg.delayCount is not cleared before the first count, which therefore starts from the value
 * already there; an empty first value in DIDAH.CFG gives 0.
 */
#include "startup/calibration.h"

#include <string>

#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "startup/startup.h"

namespace didah {

int16_t delayCountFor(int16_t ticks) {
    // (3 x ticks) / 10 is what the single-precision floor(ticks x 0.3) gives for every count
    // up to the 32750 limit, without a float in the way.
    const int count = (3 * static_cast<int>(ticks)) / 10 - 300;
    // 2000 ticks give 600 - 300 = 300; 1003 or fewer give 0. The 32750 limit gives 9525, well
    // within 16 bits.
    return static_cast<int16_t>(count < 0 ? 0 : count);
}

void countOneSecond() {
    // Raised before the timer is enabled: set afterwards, it could overwrite an early clear and
    // prolong the count.
    run.timerFlag = 1;
    platform::enableEvent(platform::Event::Timer, true);
    do {
        // The very tick of input mode 1, so the count maps onto the real tick's cost.
        rx.rawSample = (platform::inPort(ports.comMsrPort) & 0x02) != 0 ? 1 : 0;
        receiveStep();
        // At the limit the count stands still, so it cannot overflow, but the loop runs on until
        // the timer clears the flag.
        if (run.calibTicks < kCalibTicksLimit) ++run.calibTicks;
    } while (run.timerFlag == 1);
    platform::enableEvent(platform::Event::Timer, false);
}

void calibrate() {
    platform::clearScreen();
    platform::setScreenMode(run.egaMode == 1 ? platform::ScreenMode::Ega : platform::ScreenMode::Cga);
    platform::printLine("autotaratura del programma in funzione della velocita' del PC");
    platform::StationPrompt prompt("Calibration: the program measures the PC's speed for two seconds");

    run.calibTicks = 0;
    countOneSecond();
    cfg.delayCount = delayCountFor(run.calibTicks);

    platform::locate(5, 1);
    platform::printLine("numero punti in 1 s prima della autotaratura(dipende dal PC):" +
                        platform::intText(run.calibTicks));
    platform::printLine("valore calcolato da mettere nella prima riga di DIDAH.CFG:" +
                        platform::intText(cfg.delayCount));
    platform::printLine();
    platform::printLine("verifica correttezza della autotaratura");
    platform::printLine(" il valore ideale e' 200 punti:  5 ms/punto");

    // countOneSecond() adds to the counter without clearing it.
    run.calibTicks = 0;
    countOneSecond();
    platform::printLine("numero punti in 1 secondo dopo la autotaratura " +
                        platform::intText(run.calibTicks));

    platform::printLine();
    platform::printLine(" Una velocita' corretta e definita e' solo facoltativa");
    platform::printLine("Se il valore e' troppo diverso da 200 mettete un valore ");
    platform::printLine("calcolato diverso nella prima riga di DIDAH.CFG");
    platform::printLine();
    platform::printLine();
    // The blank matters: configValueFromLine() drops a line's last character, so a bare 300 would
    // become 30.
    prompt.change("Calibration done: write " + std::to_string(cfg.delayCount) +
                  " (then a blank) as the first value of DIDAH.CFG to skip it; any key goes on");
    pressAnyKey();
    platform::setScreenMode(platform::ScreenMode::Text);
}

}  // namespace didah
