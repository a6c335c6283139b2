/*
 * Shows the title page and the four help pages and waits for the operator's keys. showHelp() takes
 * the pages in order with one key wait each: a blank ends the help, another key leads on, and
 * after the fourth page both end it. Three pages are fixed tables; the third joins a fixed heading
 * to cfg.predefinedLines, so it shows what that record holds at the time. Whichever page the
 * operator leaves from, the graphics mode is set again and the receive thresholds are recomputed
 * before showHelp() returns.
 */
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

constexpr std::string_view kHelpPage1[] = {
    "",
    " F1  HELP ",
    "",
    " F2  modifica la durata della unita' base (durata di un punto)  ",
    "SHIFT F2 sincronizzazione automatica della velocita' di ricezione",
    " F3  modifica il num. di elem. della media mobile del filtro ",
    "SHIFT F3 commuta NORMALE/RIDOTTO riconoscimento fine carattere",
    " F4  inserisce/disinserisce la memorizzazione (inizialmente e' inserita)",
    "SHIFT F4 azzera valori istogrammi",
    " F5  aggiorna scritte , cancella i caratteri in attesa di trasmissione",
    "SHIFT F5 visualizza istogrammi durata elem. in RX; n.elementi, caratteri in TX",
    " F6  commuta da RX a TX e viceversa",
    " SHIFT F6 va in TX per 2 s generando nota 1750 Hz",
    " F7  scrivi riga da memorizzare ",
    "SHIFT F7 nome file da trasmettere",
    " F8 seguito da una cifra: trasmetti la riga predefinita corrispondente",
    "SHIFT F8 trasmetti file ",
    " F9   aumenta la velocita' di ricezione (diminuisci lunghezza della unita' base)",
    " F10  diminuisci la velocita'  di ricezione  ",
    "",
    " ESC (con maiuscole disinserite)     termina il programma    ",
    "",
    " PER USCIRE DALL'HELP BATTERE SPAZIO, PER CONTINUARE UN ALTRO TASTO",
};

// The code-page-437 pound sign (0x9C) and the accented letters à (0x85), ò (0x95), ù (0x97),
// è (0x8A).
constexpr std::string_view kHelpPage2[] = {
    " Significato dei simboli speciali visualizzati:",
    "",
    "   ~          linea troppo lunga (durata > 5 unita')",
    "   >          carattere composto da piu' di 9 elementi",
    "   1 spazio : intervallo fra i caratteri >  4 unita'",
    "   2 spazi  : > 16 unita' ,   3 spazi :  > 32 unita'",
    "   K  (LPL )  invita una qualunque stazione a rispondere.",
    "   +  (PLPLP AR )  crocetta o fine messaggio",
    "   \x9C  (PPPLP SN )  riconoscimento (capito).",
    "   (  (LPLLP KN )  usata alla fine della trasmissione quando solo la",
    "        stazione contattata e' invitata a trasmettere.",
    "   *  (PPPLPL SK )  Silent Key, fine del QSO",
    "   &  (PLPPP AS )  wait, attendi",
    "   %  (LPLPL KA )  segnale di inizio",
    "   ur (PPLPLP) UR YOUR , ag (PLLLP) AG AGAIN, dr (LPPPLP) DR DEAR",
    "   PLPL \x85, LLLP \x95, PPLL \x97, LLLL CH, PPLPP \x8A",
    "",
    " Carattere @ :in TX, quando processato, commuta automaticamente in RX",
    "",
    "   Il carattere non riconosciuto viene visualizzato come una",
    "   successione di P (punti) e L (linee)",
    "",
    " PER USCIRE DALL'HELP BATTERE SPAZIO, PER CONTINUARE UN ALTRO TASTO",
};

// Only the top of page 3, without the closing key line the other tables carry:
// showPredefinedLinesPage() adds the four lines and that key line at run time.
constexpr std::string_view kHelpPage3Heading[] = {
    "",
    " Scritte predefinite richiamabili in trasmissione con F8",
    " seguito da una cifra  (Se non si batte la cifra,",
    "    dopo 1 s viene trasmessa la riga memorizzata con il comando F7)",
    "",
    "  CIFRA     SCRITTA PREDEFINITA",
    "",
};

// Nothing follows this page, so its closing line offers any key as the way out and doesn't single
// out the blank.
constexpr std::string_view kHelpPage4[] = {
    "PORTA PARALLELA: (std. TTL) ",
    "  PIN 2 : USCITA  CODICE (TX)",
    "  PIN 3 : USCITA COMANDO RX/TX  (PTT)",
    "  PIN 11  INGRESSO RX (il segnale deve essere una tensione continua )",
    "  PIN dal 18 al 25 : massa comune",
    "",
    "PORTA SERIALE (std. RS232) :",
    "  TXD : USCITA CODICE  (TX)     ( + 12 V con selez. 6,7  )",
    "  DTR : USCITA CODICE (TX)      ( - 12 V con selezione 2 )",
    "  RTS : USCITA COMANDO RX/TX (PTT)  ( + 12 V con selezione 2 )",
    "  DSR : INGRESSO SEGNALE (RX)",
    " In modalita' 1,2 il segn. deve essere una tens. alternata di freq. audio",
    " In modalita' 6,7 il segnale deve essere una tensione continua",
    "  GND : massa comune",
    "",
    "  PIEDINATURA SEGNALI  :  GND TXD DTR RTS DSR",
    "  connettore    25 pin     7   2   20  4   6",
    "  connettore     9 pin     5   3    4  7   6",
    "",
    "       PREMERE UN TASTO QUALUNQUE PER USCIRE DALL'HELP",
};

// N is deduced from the table itself, so a page can gain or lose lines without a count to keep in
// step. A plain pointer parameter would lose that length.
template <size_t N>
void showPage(const std::string_view (&lines)[N]) {
    // The pages differ in length; without the clearing, the end of a longer page would stay
    // visible below a shorter one.
    platform::clearScreen();
    for (const auto line : lines) platform::printLine(line);
}

// digits counts from 0 while predefinedLines uses entries 1 to 4, hence the i - 1: for i = 2 the
// label is digits[1], the one reading 2, beside predefinedLines[2]. An empty entry still gets its
// row, with the digit alone.
void showPredefinedLinesPage() {
    showPage(kHelpPage3Heading);
    static constexpr std::string_view digits[] = {"   1     ", "   2     ", "   3     ", "   4     "};
    // The heading announces the lines F8 and a digit send, so those are the ones listed.
    for (int i = 1; i <= 4; ++i) platform::printLine(std::string(digits[i - 1]) + cfg.predefinedLines[i]);
    platform::printLine();
    // A fixed position for the key line, so that it doesn't move with the number of rows printed
    // above it.
    platform::locate(23, 1);
    platform::printLine(" PER USCIRE DALL'HELP BATTERE SPAZIO,PER CONTINUARE UN ALTRO TASTO");
}

// A blank leaves the help; any other key turns the page.
bool nextPageWanted() { return platform::waitKey() != " "; }

}  // namespace

// The key is read and dropped, so callers can't tell which one was pressed; a page that must treat
// the blank differently uses nextPageWanted() instead.
void pressAnyKey() {
    platform::print(" Premi un tasto per continuare - press any key to continue ");
    platform::waitKey();
}

void showTitle() {
    platform::clearScreen();
    platform::printLine();
    platform::printLine(" DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE vs 2.0 del 21 5 97 ");
    // The parentheses matter: they give 70 dashes, while braces would pick the character-list
    // constructor and give the two characters "F-".
    platform::printLine(std::string(70, '-'));
    platform::printLine();
    platform::printLine(" To test the program,");
    platform::printLine(" select 5 (RX signals simulation) in the selection page, and when the");
    platform::printLine("program is running press SHIFT+F2 to sincronize on the RX signals.");
    platform::printLine();
    // Created before the wait, so that the prompt is already in place while pressAnyKey() blocks.
    const platform::StationPrompt prompt("Title page: any key goes on to the mode page");
    pressAnyKey();
}

void showHelp() {
    // Only mode 0 goes to the text screen for the help; with egaMode 1 the pages are printed in
    // the mode already set.
    if (run.egaMode == 0) platform::setScreenMode(platform::ScreenMode::Text);

    // The help is where an operator looks for what went wrong: the recent notices come beside it.
    platform::StationPrompt prompt("Help page 1 of 4, the function keys: Space leaves the help, any other key "
                                   "turns the page");
    prompt.withNotices();
    showPage(kHelpPage1);
    // The tests are nested and have no early return: a blank on page 1, 2 or 3 skips the remaining
    // pages and still reaches the screen restoring at the end. A new page has to keep to this, or
    // leaving from it would skip that part.
    if (nextPageWanted()) {
        prompt.change("Help page 2 of 4, the signs the decoder shows (~ too long, > too many elements, P dot, "
                      "L dash, the prosigns): Space leaves the help, any other key turns the page");
        showPage(kHelpPage2);
        if (nextPageWanted()) {
            prompt.change("Help page 3 of 4, the predefined lines that F8 and a digit send: Space leaves the "
                          "help, any other key turns the page");
            showPredefinedLinesPage();
            if (nextPageWanted()) {
                prompt.change("Help page 4 of 4, the wiring of the parallel and serial ports: any key leaves "
                              "the help");
                showPage(kHelpPage4);
                // The result is ignored because a blank and any other key both end the help here.
                platform::waitKey();
            }
        }
    }

    // Runs for both modes: with egaMode 0 it undoes the switch to text made on entry, and any
    // value other than 1 gives the CGA mode.
    platform::setScreenMode(run.egaMode == 1 ? platform::ScreenMode::Ega : platform::ScreenMode::Cga);
    platform::clearScreen();
    platform::locate(12, 1);
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
}

}  // namespace didah
