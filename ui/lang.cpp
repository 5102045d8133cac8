// The platform's string resources, the dialog words, the texts of the dialogs and menus by
// their English texts, the character-set conversion of the built-in texts and the refresh
// after a language change. The texts are compiled in, as UTF-8, in English and German; every
// other language falls back to English.
#include "ui/lang.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/lib.h"
#include "framework/translate.h"
#include "framework/log.h"
#include "ui/lang_private.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"

namespace {

// Pairs an id with a text, as UTF-8. Texts leave this code by three routes. lang_res_init copies
// the row texts into rows, which lang_res_string reads; lang_block_string fills block_texts from
// the dialog words a block at a time; lang_text looks a German text up by its English one and
// needs no id. The first two give only empty texts until lang_res_init has run. On each route a
// missing translation ends in the English text, so a list may have gaps.
struct lang_string_t {
    int id;
    const char *text;
};

// The English texts of the rows (the rows from 1408 on have none).
const lang_string_t lang_strings_en[] = {
    { 5, "KELP Error!" },
    { 13, "KELP Information" },
    { 21, "KELP question" },
    { 29, "Your ffmpeg dll version doesn't match." },
    { 37, "DirectDraw error: Code:%8x Error:%s" },
    { 45, "Cannot save settings." },
    { 53, "Cannot load settings." },
    { 61, "Default settings restored." },
    { 69, "Cannot attach specified file" },
    { 77, "%s\n\nStart monitor? (No will reset, cancel will continue" },
    { 85, "KELP CPU JAM" },
    { 93, "Extend image to 40-track format?" },
    { 101, "Detached device %s" },
    { 109, "Attached %s to device#%s" },
    { 117, "Detached tape" },
    { 125, "History recorded with unknown release" },
    { 133, "History recorded with KELP-%s" },
    { 141, "paused" },
    { 149, "frame #" },
    { 157, "resumed" },
    { 165, "Do you really want to exit?\n\nAll the data present in the emulated RAM will be lost." },
    { 173, "Cannot autostart specified file." },
    { 181, "Attached tape %s" },
    { 189, "Settings saved successfully." },
    { 197, "Settings loaded successfully." },
    { 205, "Attach disk image" },
    { 213, "Attach tape image" },
    { 221, "Autostart disk/tape image" },
    { 229, "Invalid cartridge" },
    { 237, "Bad cartridge config in UI!" },
    { 245, "Invalid cartridge image" },
    { 253, "Logging console output image" },
    { 261, "KELP console logging files (*.dbg)" },
    { 269, "Cannot write log file `%s'." },
    { 277, "Load flip list file" },
    { 285, "Cannot read flip list file" },
    { 293, "Save flip list file" },
    { 301, "Cannot write flip list file" },
    { 309, "Select keymap file" },
    { 317, "Save keymap file" },
    { 325, "Cannot write keymap file" },
    { 333, "Mapping" },
    { 341, "Keyboard settings" },
    { 349, "&Attach" },
    { 357, "Please enter a filename." },
    { 365, "Overwrite existing image?" },
    { 373, "Cannot create image" },
    { 381, "Command line options" },
    { 389, "Which command line options are available?" },
    { 397, "No driver selected or selected driver not supported" },
    { 405, "Cannot write screenshot file `%s'." },
    { 413, "Autostart disk image" },
    { 421, "Select file system directory" },
    { 429, "Printer Userport" },
    { 437, "Printer 4" },
    { 445, "Printer 5" },
    { 453, "Drive 8" },
    { 461, "Drive 9" },
    { 469, "Drive 10" },
    { 477, "Drive 11" },
    { 485, "Peripheral Settings" },
    { 493, "Can't write snapshot file." },
    { 501, "Cannot read snapshot image" },
    { 509, "Load %s ROM image" },
    { 517, "Select romset archive" },
    { 525, "Cannot load romset archive!" },
    { 533, "Cannot save romset archive!" },
    { 541, "Cannot load romset file!" },
    { 549, "Cannot save romset file!" },
    { 557, "Select romset file" },
    { 565, "Romset" },
    { 573, "Computer" },
    { 581, "Drive" },
    { 589, "ROM settings" },
    { 597, "Save snapshot image" },
    { 605, "Cannot write snapshot file `%s'." },
    { 613, "Load snapshot image" },
    { 621, "Could not load palette file." },
    { 629, "Load KELP palette file" },
    { 637, "Fullscreen" },
    { 645, "Colors" },
    { 653, "Video settings" },
    { 661, "File system" },
    { 669, "Real IEC device" },
    { 677, "RS232 device %i" },
    { 685, "Attach CRT cartridge image" },
    { 693, "Attach raw 8KB cartridge image" },
    { 701, "Attach raw 16KB cartridge image" },
    { 709, "Attach Action Replay cartridge image" },
    { 717, "Attach Action Replay III cartridge image" },
    { 725, "Attach Atomic Power cartridge image" },
    { 733, "Attach Epyx fastload cartridge image" },
    { 741, "Attach IEEE interface cartridge image" },
    { 749, "Attach Retro Replay cartridge image" },
    { 757, "Attach IDE64 interface cartridge image" },
    { 765, "Attach Super Snapshot 4 cartridge image" },
    { 773, "Attach Super Snapshot 5 cartridge image" },
    { 781, "Attach Structured Basic cartridge image" },
    { 789, "Model" },
    { 797, "Drive Settings" },
    { 805, "Select start snapshot for event history" },
    { 813, "Select end snapshot for event history" },
    { 821, "Version %s rev %s" },
    { 837, "Sorrel contributors" },
    { 845, "Who made what?" },
    { 853, "License" },
    { 861, "No warranty!" },
    { 869, "KELP is distributed WITHOUT ANY WARRANTY!" },
    { 877, "Press key for NorthWest" },
    { 885, "Press key for North" },
    { 893, "Press key for NorthEast" },
    { 901, "Press key for East" },
    { 909, "Press key for SouthEast" },
    { 917, "Press key for South" },
    { 925, "Press key for SouthWest" },
    { 933, "Press key for West" },
    { 941, "Press key for Fire" },
    { 949, "Numpad + RCtrl" },
    { 957, "Keyset A" },
    { 965, "Keyset B" },
    { 973, "All buttons used as fire" },
    { 981, "numeric (see above)" },
    { 989, "No button - Autofire disabled" },
    { 997, "All files (*.*)" },
    { 1005, "KELP palette files (*.kpl)" },
    { 1013, "KELP snapshot files (*.ksf)" },
    { 1021, "Disk image files (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)" },
    { 1029, "Tape image files (*.t64;*.tap)" },
    { 1037, "Zipped files (*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z)" },
    { 1045, "CRT cartridge image files (*.crt)" },
    { 1053, "Raw cartridge image files (*.bin)" },
    { 1061, "KELP flip list files (*.kfl)" },
    { 1069, "KELP romset files (*.krs)" },
    { 1077, "KELP romset archives (*.kra)" },
    { 1085, "KELP keymap files (*.kkm)" },
    { 1093, "Flexible" },
    { 1101, "Adjusting" },
    { 1109, "Exact" },
    { 1117, "Sound driver: SDL audio queue" },
    { 1125, "Sound driver: SDL callback with ring buffer" },
    { 1133, "Media files (*.bmp;*.gif;*.iff;*.jpg;*.pcx;*.png;*.ppm;*.wav;*.mp3;*.avi;*.mpg)" },
    { 1141, " kB" },
    { 1149, "Configure Keyset A" },
    { 1157, "Configure Keyset B" },
    { 1165, "Save media image" },
    { 1173, "%s at %d%% speed, %d fps%s" },
    { 1181, "Tape:" },
    { 1189, "Joystick:" },
    { 1197, "Recording\n%02d:%02d" },
    { 1205, "Playback\n%02d:%02d (%02d:%02d)" },
    { 1213, "Unknown" },
    { 1221, "<number>" },
    { 1229, "Set input device for joystick #1" },
    { 1237, "Set input device for joystick #2" },
    { 1245, "Save settings (resources) on exit" },
    { 1253, "Never save settings (resources) on exit" },
    { 1261, "Confirm quiting KELP" },
    { 1269, "Never confirm quiting KELP" },
    { 1277, "Use all CPU on SMP systems" },
    { 1285, "Use only first CPU on SMP systems" },
    { 1293, "Start KELP in fullscreen mode" },
    { 1309, "An unexpected error occured. Received signal %d." },
    { 1317, "Idle" },
    { 1325, "Server listening" },
    { 1333, "Connected server" },
    { 1341, "Connected Client" },
    { 1349, "Invalid port number" },
    { 1357, "An error occured starting the server." },
    { 1365, "An error occured connecting the client." },
    { 1373, "Sound Recording started..." },
    { 1381, "Sound Recording stopped..." },
    { 1389, "Commodore emulator files (*.prg;*.p00)" },
};


// Translations by their own ids (row id + language index, see translation_id): German for
// every row, and the speed title's row complete (Polish has the English text there).
const lang_string_t lang_strings_translated[] = {
    { 6, "KELP Fehler!" },
    { 14, "KELP Information" },
    { 22, "KELP Frage" },
    { 30, "Die Version der FFmpeg Bibliothek passt nicht." },
    { 38, "DirectDraw Fehler: Code:%8x Fehler:%s" },
    { 46, "Kann Einstellungen nicht speichern." },
    { 54, "Kann Einstellungen nicht laden." },
    { 62, "Standard wiederhergestellt." },
    { 70, "Kann die angegebene Datei nicht einlegen" },
    { 78, "%s\n\nMonitor starten? (Nein f\xc3\xbchrt einen Reset aus, Abbrechen f\xc3\xa4hrt fort" },
    { 86, "KELP CPU JAM" },
    { 94, "Image auf 40 Spuren erweitern?" },
    { 102, "Ger\xc3\xa4t %s entfernt" },
    { 110, "%s an Ger\xc3\xa4t#%s angeschlossen" },
    { 118, "Band entfernt" },
    { 126, "Aufnahme mit unbekannter Version" },
    { 134, "Aufnahme mit KELP-%s" },
    { 142, "Pause" },
    { 150, "Bild #" },
    { 158, "fortgesetzt" },
    { 166, "Soll das Programm wirklich beendet werden?\n\nAlle Daten im emulierten RAM gehen verloren." },
    { 174, "Kann die angegebene Datei nicht automatisch starten." },
    { 182, "Band %s eingelegt" },
    { 190, "Einstellungen erfolgreich gespeichert." },
    { 198, "Einstellungen erfolgreich geladen." },
    { 206, "Diskimage einlegen" },
    { 214, "Bandimage einlegen" },
    { 222, "Disk/Band Image automatisch starten" },
    { 230, "Ung\xc3\xbcltiges Modul" },
    { 238, "Fehlerhafte Modulkonfiguration in der Oberfl\xc3\xa4" "che!" },
    { 246, "Ung\xc3\xbcltiges Modulimage" },
    { 254, "Konsolenausgabe protokollieren" },
    { 262, "KELP Konsolenprotokolle (*.dbg)" },
    { 270, "Kann Protokolldatei `%s' nicht schreiben." },
    { 278, "Fliplist Datei laden" },
    { 286, "Kann Fliplist Datei nicht lesen" },
    { 294, "Fliplist Datei speichern" },
    { 302, "Kann Fliplist Datei nicht schreiben" },
    { 310, "Tastaturbelegung w\xc3\xa4hlen" },
    { 318, "Tastaturbelegung speichern" },
    { 326, "Kann Tastaturbelegung nicht schreiben" },
    { 334, "Belegung" },
    { 342, "Tastatur Einstellungen" },
    { 350, "&Einlegen" },
    { 358, "Bitte einen Dateinamen eingeben." },
    { 366, "Existierendes Image \xc3\xbc" "berschreiben?" },
    { 374, "Kann Image nicht erzeugen" },
    { 382, "Kommandozeilen Optionen" },
    { 390, "Welche Kommandozeilen Optionen gibt es?" },
    { 398, "Kein Treiber gew\xc3\xa4hlt oder der Treiber wird nicht unterst\xc3\xbctzt" },
    { 406, "Kann Screenshot Datei `%s' nicht schreiben." },
    { 414, "Diskimage automatisch starten" },
    { 422, "Verzeichnis f\xc3\xbcr das Dateisystem w\xc3\xa4hlen" },
    { 430, "Drucker Userport" },
    { 438, "Drucker 4" },
    { 446, "Drucker 5" },
    { 454, "Laufwerk 8" },
    { 462, "Laufwerk 9" },
    { 470, "Laufwerk 10" },
    { 478, "Laufwerk 11" },
    { 486, "Peripherie Einstellungen" },
    { 494, "Kann Snapshot Datei nicht schreiben." },
    { 502, "Kann Snapshot Image nicht lesen" },
    { 510, "%s ROM Image laden" },
    { 518, "ROM-Set Archiv w\xc3\xa4hlen" },
    { 526, "Kann ROM-Set Archiv nicht laden!" },
    { 534, "Kann ROM-Set Archiv nicht speichern!" },
    { 542, "Kann ROM-Set Datei nicht laden!" },
    { 550, "Kann ROM-Set Datei nicht speichern!" },
    { 558, "ROM-Set Datei w\xc3\xa4hlen" },
    { 566, "ROM-Set" },
    { 574, "Computer" },
    { 582, "Laufwerk" },
    { 590, "ROM Einstellungen" },
    { 598, "Snapshot Image speichern" },
    { 606, "Kann Snapshot Datei `%s' nicht schreiben." },
    { 614, "Snapshot Image laden" },
    { 622, "Konnte Palettendatei nicht laden." },
    { 630, "KELP Palettendatei laden" },
    { 638, "Vollbild" },
    { 646, "Farben" },
    { 654, "Video Einstellungen" },
    { 662, "Dateisystem" },
    { 670, "Echtes IEC Ger\xc3\xa4t" },
    { 678, "RS232 Ger\xc3\xa4t %i" },
    { 686, "CRT Modulimage einlegen" },
    { 694, "8KB Modulimage (roh) einlegen" },
    { 702, "16KB Modulimage (roh) einlegen" },
    { 710, "Action Replay Modulimage einlegen" },
    { 718, "Action Replay III Modulimage einlegen" },
    { 726, "Atomic Power Modulimage einlegen" },
    { 734, "Epyx Fastload Modulimage einlegen" },
    { 742, "IEEE Schnittstellen Modulimage einlegen" },
    { 750, "Retro Replay Modulimage einlegen" },
    { 758, "IDE64 Schnittstellen Modulimage einlegen" },
    { 766, "Super Snapshot 4 Modulimage einlegen" },
    { 774, "Super Snapshot 5 Modulimage einlegen" },
    { 782, "Structured Basic Modulimage einlegen" },
    { 790, "Modell" },
    { 798, "Floppy Einstellungen" },
    { 806, "Start Snapshot f\xc3\xbcr die Ereignisaufnahme w\xc3\xa4hlen" },
    { 814, "End Snapshot f\xc3\xbcr die Ereignisaufnahme w\xc3\xa4hlen" },
    { 822, "Version %s Rev. %s" },
    { 838, "Sorrel Mitwirkende" },
    { 846, "Wer hat was gemacht?" },
    { 854, "Lizenz" },
    { 862, "Keine Garantie!" },
    { 870, "KELP wird OHNE JEDE GARANTIE weitergegeben!" },
    { 878, "Taste f\xc3\xbcr Nordwest dr\xc3\xbc" "cken" },
    { 886, "Taste f\xc3\xbcr Nord dr\xc3\xbc" "cken" },
    { 894, "Taste f\xc3\xbcr Nordost dr\xc3\xbc" "cken" },
    { 902, "Taste f\xc3\xbcr Ost dr\xc3\xbc" "cken" },
    { 910, "Taste f\xc3\xbcr S\xc3\xbc" "dost dr\xc3\xbc" "cken" },
    { 918, "Taste f\xc3\xbcr S\xc3\xbc" "d dr\xc3\xbc" "cken" },
    { 926, "Taste f\xc3\xbcr S\xc3\xbc" "dwest dr\xc3\xbc" "cken" },
    { 934, "Taste f\xc3\xbcr West dr\xc3\xbc" "cken" },
    { 942, "Taste f\xc3\xbcr Feuer dr\xc3\xbc" "cken" },
    { 950, "Ziffernblock + Strg rechts" },
    { 958, "Tastenset A" },
    { 966, "Tastenset B" },
    { 974, "Alle Kn\xc3\xb6pfe als Feuer" },
    { 982, "numerisch (siehe oben)" },
    { 990, "Kein Knopf - Dauerfeuer aus" },
    { 998, "Alle Dateien (*.*)" },
    { 1006, "KELP Palettendateien (*.kpl)" },
    { 1014, "KELP Snapshot Dateien (*.ksf)" },
    { 1022, "Diskimage Dateien (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)" },
    { 1030, "Bandimage Dateien (*.t64;*.tap)" },
    { 1038, "Gepackte Dateien (*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z)" },
    { 1046, "CRT Modulimage Dateien (*.crt)" },
    { 1054, "Rohe Modulimage Dateien (*.bin)" },
    { 1062, "KELP Fliplist Dateien (*.kfl)" },
    { 1070, "KELP ROM-Set Dateien (*.krs)" },
    { 1078, "KELP ROM-Set Archive (*.kra)" },
    { 1086, "KELP Tastaturbelegungen (*.kkm)" },
    { 1094, "Flexibel" },
    { 1102, "Anpassend" },
    { 1110, "Exakt" },
    { 1118, "Soundtreiber: SDL Audio-Warteschlange" },
    { 1126, "Soundtreiber: SDL Callback mit Ringpuffer" },
    { 1134, "Mediendateien (*.bmp;*.gif;*.iff;*.jpg;*.pcx;*.png;*.ppm;*.wav;*.mp3;*.avi;*.mpg)" },
    { 1142, " kB" },
    { 1150, "Tastenset A konfigurieren" },
    { 1158, "Tastenset B konfigurieren" },
    { 1166, "Mediendatei speichern" },
    { 1174, "%s bei %d%% Geschwindigkeit, %d fps%s" },
    { 1175, "%s \xc3\xa0 une vitesse de %d%%, \xc3\xa0 %d img/s%s" },
    { 1176, "%s %d%% sebess\xc3\xa9gen, %d fps%s" },
    { 1177, "velocit\xc3\xa0 %s al %d%%, %d fps%s" },
    { 1178, "%s met %d%% snelheid, %d fps%s" },
    { 1179, "%s at %d%% speed, %d fps%s" },
    { 1180, "%s med %d%% hastighet, %d b/s%s" },
    { 1182, "Band:" },
    { 1190, "Joystick:" },
    { 1198, "Aufnahme\n%02d:%02d" },
    { 1206, "Wiedergabe\n%02d:%02d (%02d:%02d)" },
    { 1214, "Unbekannt" },
    { 1222, "<Nummer>" },
    { 1230, "Eingabeger\xc3\xa4t f\xc3\xbcr Joystick #1 w\xc3\xa4hlen" },
    { 1238, "Eingabeger\xc3\xa4t f\xc3\xbcr Joystick #2 w\xc3\xa4hlen" },
    { 1246, "Einstellungen beim Beenden speichern" },
    { 1254, "Einstellungen beim Beenden nie speichern" },
    { 1262, "Beenden von KELP best\xc3\xa4tigen" },
    { 1270, "Beenden von KELP nie best\xc3\xa4tigen" },
    { 1278, "Alle CPUs auf SMP Systemen benutzen" },
    { 1286, "Nur die erste CPU auf SMP Systemen benutzen" },
    { 1294, "KELP im Vollbildmodus starten" },
    { 1310, "Ein unerwarteter Fehler ist aufgetreten. Signal %d empfangen." },
    { 1318, "Inaktiv" },
    { 1326, "Server wartet" },
    { 1334, "Server verbunden" },
    { 1342, "Client verbunden" },
    { 1350, "Ung\xc3\xbcltige Portnummer" },
    { 1358, "Beim Starten des Servers ist ein Fehler aufgetreten." },
    { 1366, "Beim Verbinden des Clients ist ein Fehler aufgetreten." },
    { 1374, "Tonaufnahme gestartet..." },
    { 1382, "Tonaufnahme gestoppt..." },
    { 1390, "Commodore Emulator Dateien (*.prg;*.p00)" },
};

// The dialog words: ids 1 to 4, the SID sheet's (1571 to 1592) and the VIC-II dialog's (1651
// to 1659) in English and German (the other languages fall back).
const lang_string_t lang_block_en[] = {
    { 1, "None" }, { 2, "OK" }, { 3, "Cancel" }, { 4, "&Browse..." },
    { 1571, "General" }, { 1572, "SID settings" }, { 1573, "fast" }, { 1574, "interpolating" },
    { 1575, "resampling" }, { 1576, "fast resampling" }, { 1577, "SID Engine" }, { 1578, "SID Model" },
    { 1579, "SID Stereo" }, { 1580, "6581 (old)" }, { 1581, "8580 (new)" }, { 1582, "8580 + digi boost" },
    { 1583, "6581R4 (unimplemented)" }, { 1584, "DTV" }, { 1586, "SID Filters" },
    { 1587, "Cycle SID options" }, { 1588, "Sample method" }, { 1589, "Passband (0-90%)" },
    { 1590, "Device selection" }, { 1591, "Left/Main device" }, { 1592, "Right device" },
    { 1651, "VIC-II Settings" }, { 1652, "Borders" }, { 1653, "&Normal" }, { 1654, "&Full" },
    { 1655, "&Debug" }, { 1656, "Sprite Collisions" }, { 1657, "Sprite-&sprite collisions" },
    { 1658, "Sprite-background &collisions" }, { 1659, "New &Luminances" },
};
// Matched to the English list by id alone, so the order is free. An id that is in neither list,
// such as 1585, gives an empty text, and lang_dialog_text then turns to translate_text.
const lang_string_t lang_block_de[] = {
    { 1, "Keine" }, { 2, "OK" }, { 3, "Abbrechen" }, { 4, "&W\xc3\xa4hlen..." }, { 1571, "Allgemein" },
    { 1572, "SID Einstellungen" }, { 1573, "schnell" }, { 1574, "interpolierend" }, { 1575, "Resampling" },
    { 1576, "schnelles Resampling" }, { 1577, "SID Engine" }, { 1578, "SID Modell" }, { 1579, "SID Stereo" },
    { 1580, "6581 (alt)" }, { 1581, "8580 (neu)" }, { 1582, "8580 + Digi Boost" },
    { 1583, "6581R4 (nicht implementiert)" }, { 1584, "DTV" }, { 1586, "SID Filter" }, { 1587, "Cycle SID Optionen" },
    { 1588, "Sample Methode" }, { 1589, "Durchlass (0-90%)" }, { 1590, "Ger\xc3\xa4teauswahl" },
    { 1591, "Linkes/Haupt-Ger\xc3\xa4t" }, { 1592, "Rechtes Ger\xc3\xa4t" }, { 1651, "VIC-II Einstellungen" },
    { 1652, "R\xc3\xa4nder" }, { 1653, "&Normal" }, { 1654, "&Voll" }, { 1655, "&Debug" },
    { 1656, "Sprite Kollisionen" }, { 1657, "Sprite-&Sprite Kollisionen" },
    { 1658, "Sprite-Hintergrund &Kollisionen" }, { 1659, "Neue &Helligkeiten" },
};

// The rows' English ids.
std::vector<int> row_ids(void)
{
    // Built afresh on each call. lang_res_init, lang_row_count and lang_row_id all take their ids
    // from here, so the loaded rows and the index numbering cannot drift apart.
    std::vector<int> ids;
    // First and last id of each run, both included. The gaps are real: 829 and 1301 are no rows.
    // The runs do not start at the same remainder of 8 (5, 1408, 1481 and 1611 give 5, 0, 1 and
    // 3), so one loop over the whole span would miss rows.
    const int ranges[][2] = {{5, 821}, {837, 1293}, {1309, 1389}, {1408, 1464}, {1481, 1537}, {1611, 1643}};
    for (const auto &r : ranges) {
        // A row takes eight consecutive ids, the English one and seven for the translations, hence
        // the step. The first run gives 5, 13, 21 and so on to 821, which is 103 ids; all six runs
        // give 193.
        for (int id = r[0]; id <= r[1]; id += 8) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The loaded texts: row id -> the eight languages' texts ("" for none).
std::map<int, std::vector<std::string>> rows;

// The dialog text cache: texts of ids 0 to 1690 per language, loaded a block of 16 at a
// time; one bit per block marks it loaded.
const int BLOCK_TEXT_LIMIT = 1680; // ids from here on lie in a block the cache cannot hold
// One list per language, indexed directly by text id. An empty list for language 0 also serves as
// the sign that lang_res_init has not run or that lang_res_shutdown has.
std::vector<std::string> block_texts[TRANSLATE_LANGUAGE_COUNT];
// 1691 / 16 is 105, and (105 + 8) / 8 gives 14 bytes, so there are 112 bits. The highest block in
// use is 104 (ids 1664 to 1679), whose bit lies in the last byte.
uint8_t block_bits[(1691 / 16 + 8) / 8];
// Goes up once per block when its bit is first set, and back to 0 only in lang_res_init.
int blocks_loaded;

// A linear search that returns the first match, or null when the id is absent. The lists therefore
// need no sorting, and a second entry with the same id would never be seen. The result points at
// the compiled-in literal and stays valid for the whole run.
const char *find(const lang_string_t *list, size_t count, int id)
{
    for (size_t i = 0; i < count; i++) {
        if (list[i].id == id) {
            return list[i].text;
        }
    }
    return nullptr;
}
// Code points of ISO-8859-2 0xA0-0xFF.
const uint16_t iso8859_2_high[96] = {
    0x00a0, 0x0104, 0x02d8, 0x0141, 0x00a4, 0x013d, 0x015a, 0x00a7,
    0x00a8, 0x0160, 0x015e, 0x0164, 0x0179, 0x00ad, 0x017d, 0x017b,
    0x00b0, 0x0105, 0x02db, 0x0142, 0x00b4, 0x013e, 0x015b, 0x02c7,
    0x00b8, 0x0161, 0x015f, 0x0165, 0x017a, 0x02dd, 0x017e, 0x017c,
    0x0154, 0x00c1, 0x00c2, 0x0102, 0x00c4, 0x0139, 0x0106, 0x00c7,
    0x010c, 0x00c9, 0x0118, 0x00cb, 0x011a, 0x00cd, 0x00ce, 0x010e,
    0x0110, 0x0143, 0x0147, 0x00d3, 0x00d4, 0x0150, 0x00d6, 0x00d7,
    0x0158, 0x016e, 0x00da, 0x0170, 0x00dc, 0x00dd, 0x0162, 0x00df,
    0x0155, 0x00e1, 0x00e2, 0x0103, 0x00e4, 0x013a, 0x0107, 0x00e7,
    0x010d, 0x00e9, 0x0119, 0x00eb, 0x011b, 0x00ed, 0x00ee, 0x010f,
    0x0111, 0x0144, 0x0148, 0x00f3, 0x00f4, 0x0151, 0x00f6, 0x00f7,
    0x0159, 0x016f, 0x00fa, 0x0171, 0x00fc, 0x00fd, 0x0163, 0x02d9,
};

// Appends one code point in UTF-8 and handles values up to 0xffff; there is no four-byte form. For
// 0xe9 the upper bits give 0xc0 | 3 = 0xc3 and the lower six give 0x80 | 0x29 = 0xa9.
void append_utf8(std::string &out, unsigned int cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // Two bytes carry 11 bits, five in the lead byte and six in the next, which is why this
        // form ends below 0x800.
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        // Three bytes carry 16 bits as 4 + 6 + 6. The middle part has to be masked with 0x3f, or
        // bits that already sit in the lead byte would spoil its 0x80 marker.
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

} // namespace

// Gives the id under which lang_res_init looks for a translation. Language 0 returns the English
// id itself, and language 1 of row 45 gives 46. The language is not checked: 8 or more would land
// in the next row.
int lang_translation_id(int english_id, int language)
{
    if (english_id == 853) {
        // The licence row: its Hungarian and Italian texts have each other's places.
        if (language == 3) {
            // Plain addition would give 856 for language 3 and 857 for language 4; the two are
            // exchanged here for this row only.
            return 857;
        }
        if (language == 4) {
            return 856;
        }
    }
    return english_id + language;
}

// Builds all rows at once and empties the dialog cache, which then fills on demand. It may be
// called again to start over, but that frees the strings behind pointers handed out earlier by
// lang_res_string and lang_block_string.
void lang_res_init(void)
{
    rows.clear();
    const size_t en_count = sizeof lang_strings_en / sizeof lang_strings_en[0];
    const size_t tr_count = sizeof lang_strings_translated / sizeof lang_strings_translated[0];
    for (int id : row_ids()) {
        // Starts with an empty text for each language. Whatever the loop below skips stays empty,
        // and lang_res_string reads that as a request for the English text.
        std::vector<std::string> texts(TRANSLATE_LANGUAGE_COUNT);
        const char *en = find(lang_strings_en, en_count, id);
        // A row without an English text is still entered, as an empty string. Building a
        // std::string from the null that find returns would be undefined.
        texts[0] = en != nullptr ? en : "";
        for (int lang = 1; lang < TRANSLATE_LANGUAGE_COUNT; lang++) {
            // For row 1173 and language 3 this looks up 1176 and finds the Hungarian format. For
            // row 1181 and language 3 it looks up 1184, which has no entry, so that slot stays
            // empty.
            const char *t = find(lang_strings_translated, tr_count, lang_translation_id(id, lang));
            if (t == nullptr || *t == '\0') {
                continue;
            }
            // A translation used as a format must take the English text's arguments.
            if (!translate_format_matches(texts[0].c_str(), t)) {
                log_warning(LOG_DEFAULT, "Text %d: the translation %d takes other arguments; the English text is used.", id,
                                     lang_translation_id(id, lang));
                continue;
            }
            texts[static_cast<size_t>(lang)] = t;
        }
        // Stored under the English id only. Asking lang_res_string for a translation's own id,
        // such as 46, finds no row.
        rows[id] = texts;
    }
    for (std::vector<std::string> &texts : block_texts) {
        // Gives every language the full range of ids up front, so lang_block_string can index
        // without growing a list, and pointers into one block stay valid while other blocks load.
        texts.assign(1691, std::string());
    }
    // Has to go with the emptied texts above. A bit left set from an earlier run would mark its
    // block as loaded, and its words would stay empty.
    std::fill(std::begin(block_bits), std::end(block_bits), uint8_t{0});
    blocks_loaded = 0;
}

// Frees the texts and ends the life of the pointers taken from them. The block bits and the
// counter keep their values. That does no harm to lookups, because lang_block_string checks for
// the empty list before it looks at a bit, and lang_res_init resets both.
void lang_res_shutdown(void)
{
    rows.clear();
    for (std::vector<std::string> &texts : block_texts) {
        texts.clear();
    }
}

// Looks a row up by its English id in the current language. It never returns null: an unknown id,
// or a call before lang_res_init, gives an empty string. The pointer leads into rows, so it holds
// until the next lang_res_init or lang_res_shutdown; a caller that keeps the text longer must copy
// it.
const char *lang_res_string(int id)
{
    auto it = rows.find(id);
    if (it == rows.end()) {
        return "";
    }
    const std::vector<std::string> &texts = it->second;
    // The language is read on each call and not stored with the rows, so a language change takes
    // effect at the next lookup without a reload. The index is used unchecked and must lie between
    // 0 and TRANSLATE_LANGUAGE_COUNT - 1.
    const std::string &t = texts[static_cast<size_t>(translate_language_index())];
    return t.empty() ? texts[0].c_str() : t.c_str();
}

// Returns a dialog word in the current language and loads its block of 16 at the first request. As
// with lang_res_string the result is never null, and it points into the cache until lang_res_init
// or lang_res_shutdown.
const char *lang_block_string(int id)
{
    // The upper limit keeps the loading loop inside the lists: id 1680 would start block 105,
    // which runs to 1695, past the 1691 entries. The last test covers calls made before
    // lang_res_init or after lang_res_shutdown.
    if (id < 0 || id >= BLOCK_TEXT_LIMIT || block_texts[0].empty()) {
        return "";
    }
    const int block = id >> 4;
    // Eight blocks of 16 ids share a byte, so the byte number is id / 128. For id 1571 the block
    // is 98, the byte is 12 and the bit is 1 << (98 & 7), which is 4; the loop then loads ids 1568
    // to 1583.
    uint8_t &bits = block_bits[id >> 7];
    const uint8_t bit = static_cast<uint8_t>(1u << (block & 7));
    if ((bits & bit) == 0) {
        // Loads both languages whichever is current, so a single bit per block is enough and a
        // later language change needs no second load. The lists of the other languages stay empty,
        // which leads to the English text below.
        for (int i = 0; i < 16; i++) {
            const int text_id = block * 16 + i;
            const char *en = find(lang_block_en, sizeof lang_block_en / sizeof lang_block_en[0], text_id);
            const char *de = find(lang_block_de, sizeof lang_block_de / sizeof lang_block_de[0], text_id);
            block_texts[0][static_cast<size_t>(text_id)] = en != nullptr ? en : "";
            block_texts[1][static_cast<size_t>(text_id)] = de != nullptr ? de : "";
        }
        // Set even when no id of the block has a text, so a block of empty words is searched for
        // only once.
        bits = static_cast<uint8_t>(bits | bit);
        blocks_loaded++;
    }
    const std::string &t = block_texts[static_cast<size_t>(translate_language_index())][static_cast<size_t>(id)];
    return t.empty() ? block_texts[0][static_cast<size_t>(id)].c_str() : t.c_str();
}

// Counts distinct blocks, not requests: two ids from the same block raise it once. A lookup
// through lang_dialog_text counts too, even when the word turns out to be empty.
int lang_blocks_loaded(void)
{
    return blocks_loaded;
}

// Tries the dialog words first and hands the id to translate_text when they have nothing. Ids 1 to
// 4 end in the cache, while 5 lies in the same block 0 but has no dialog word, so it goes on to
// translate_text.
const char *lang_dialog_text(int id)
{
    const char *t = lang_block_string(id);
    return (t != nullptr && *t != '\0') ? t : translate_text(id);
}

namespace {

// The German texts by their English texts, made at the first request.
const std::unordered_map<std::string, const char *> &german_texts(void)
{
    static std::unordered_map<std::string, const char *> texts;
    // Filled on the first call. Should the list of pairs be empty, the map stays empty too and the
    // list is asked for again each time.
    if (texts.empty()) {
        size_t count = 0;
        const lang_text_pair_t *pairs = lang_texts_german(&count);
        for (size_t i = 0; i < count; i++) {
            // The English text is copied as the key, but the German one is kept as a bare pointer,
            // so the pairs must outlive the map. An English text must not be null here. If it
            // occurs twice, emplace keeps the first pair.
            texts.emplace(pairs[i].english, pairs[i].text);
        }
    }
    return texts;
}

} // namespace

// Finds a text by its exact English wording; one changed letter or space makes it a miss. Null
// means that there is no translation, which lets a caller tell a missing one from a text that
// happens to be the same in both languages.
const char *lang_text_in(const char *english, int language)
{
    if (english == nullptr) {
        return nullptr;
    }
    if (language == 0) {
        // Gives back the caller's own pointer, so the result lives only as long as the argument.
        return english;
    }
    if (language != 1) {
        return nullptr;
    }
    const auto &texts = german_texts();
    auto it = texts.find(english);
    // A pair with a null or empty German text counts as not translated, so a caller that falls
    // back shows the English words and not a blank label.
    return it != texts.end() && it->second != nullptr && *it->second != '\0' ? it->second : nullptr;
}

// Uses the current language and falls back to the argument itself, so the result is never null; a
// null argument gives an empty string. In the fallback case the pointer is the caller's and lasts
// no longer than the argument.
const char *lang_text(const char *english)
{
    const char *t = lang_text_in(english, translate_language_index());
    return t != nullptr ? t : (english != nullptr ? english : "");
}

int lang_row_count(void)
{
    return static_cast<int>(row_ids().size());
}

// Turns a position from 0 to lang_row_count() - 1 into an English id. Index 0 gives 5, 102 gives
// 821, and 103 gives 837 because the runs have gaps. Any other index gives 0, which is no row's
// id.
int lang_row_id(int index)
{
    const std::vector<int> ids = row_ids();
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(index)] : 0;
}

// Turns single-byte text into UTF-8 and returns it as a new string from lib_strdup. Null and empty
// input both give null, so a caller has to check the result. Text that is already UTF-8 must not
// be passed, since each of its bytes would be encoded again.
char *lang_convert_codepage(const char *text, int codepage)
{
    if (text == nullptr || *text == 0) {
        return nullptr;
    }
    std::string out;
    // Reads the bytes as unsigned. With a signed char, values from 0x80 on would turn negative and
    // miss both the table test and the right UTF-8 form.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        unsigned int c = *p;
        // Only bytes from 0xa0 on differ between ISO-8859-2 and the code points of the same value.
        // Byte 0xb3 takes entry 19, 0x0142, and becomes 0xc5 0x82. For any other code page each
        // byte is taken as the code point itself, as in ISO-8859-1.
        if (codepage == 28592 && c >= 0xa0) {
            c = iso8859_2_high[c - 0xa0];
        }
        append_utf8(out, c);
    }
    // The copy is needed because out is destroyed on return.
    return lib_strdup(out.c_str());
}

const char *lang_default_code(void)
{
    return "en";
}

// Meant to run after the language index has changed, since texts fetched here are looked up in
// whatever language is current at that moment.
void lang_ui_refresh(void)
{
    // The speed title's format is read at every speed update; the menus and the status
    // bar's texts change now.
    ui_reload_menus();
    // Holds the text in a string of its own while it is handed back to the status bar.
    std::string text = statusbar_text();
    statusbar_set_text(text.c_str());
}

// Gathers the functions above into the table through which the translation code calls the
// platform. The table is static, so the pointer stays valid for the whole run and each call
// returns the same one. The rows have to be loaded through res_init before res_string gives any
// text.
const translate_ui_hooks_t *lang_translate_platform(void)
{
    static const translate_ui_hooks_t platform = {
        .res_init = lang_res_init,
        .res_shutdown = lang_res_shutdown,
        .res_string = lang_res_string,
        .convert_codepage = lang_convert_codepage,
        .default_code = lang_default_code,
        .ui_refresh = lang_ui_refresh,
    };
    return &platform;
}
