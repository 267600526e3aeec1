<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Version (%1)</source>
        <translation>Version (%1)</translation>
    </message>
    <message>
        <source>Info über %1</source>
        <translation>About %1</translation>
    </message>
</context>
<context>
    <name>CExportDlg</name>
    <message>
        <source>Schreibgeschützt</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <source>Keine Berechtigung</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Kein Platz mehr auf dem Datenträger</source>
        <translation>No space left on the drive</translation>
    </message>
    <message>
        <source>Ein Ordner steht an seiner Stelle</source>
        <translation>A folder stands in its place</translation>
    </message>
    <message>
        <source>Der Ordner fehlt und kann nicht angelegt werden</source>
        <translation>The folder is missing and cannot be made</translation>
    </message>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>SQLite-Datenbanken (*.sqlite *.db)</source>
        <translation>SQLite databases (*.sqlite *.db)</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Tabelle(n)-Auswahl</source>
        <translation>Choose table(s)</translation>
    </message>
    <message>
        <source>&amp;Format:</source>
        <translation>&amp;Format:</translation>
    </message>
    <message>
        <source>Berichte (.log)</source>
        <translation>Reports (.log)</translation>
    </message>
    <message>
        <source>CSV (.csv)</source>
        <translation>CSV (.csv)</translation>
    </message>
    <message>
        <source>JSON (.json)</source>
        <translation>JSON (.json)</translation>
    </message>
    <message>
        <source>SQLite (eine Datei)</source>
        <translation>SQLite (one file)</translation>
    </message>
    <message>
        <source>&amp;Ziel:</source>
        <translation>&amp;Destination:</translation>
    </message>
    <message>
        <source>&amp;Wählen...</source>
        <translation>&amp;Choose...</translation>
    </message>
    <message>
        <source>&amp;Ordner öffnen</source>
        <translation>&amp;Open folder</translation>
    </message>
    <message>
        <source>Datentabellen</source>
        <translation>Data tables</translation>
    </message>
    <message>
        <source>Die Datenversion ist inkompatibel
IST	: %1
SOLL	: %2
Bitte schauen Sie bzgl. dieses Problems
auf den Internetseiten der ZELVO nach.</source>
        <translation>The data version is incompatible
FOUND	: %1
NEEDED	: %2
Please look for this problem
on the ZELVO web pages.</translation>
    </message>
    <message>
        <source>### Falsche Datenversion ###</source>
        <translation>### Wrong data version ###</translation>
    </message>
    <message>
        <source>Gesucht wurde:
- BinaryPath in der Einstellungsdatei %1
- BinaryPath im Wine-Präfix %2 (Schlüssel Software\Halvik\TOLVANE in user.reg)
- [Installation] Folder in %3</source>
        <translation>Looked for:
- BinaryPath in the settings file %1
- BinaryPath in the Wine prefix %2 (key Software\Halvik\TOLVANE in user.reg)
- [Installation] Folder in %3</translation>
    </message>
    <message>
        <source>ZELVO wurde nicht gefunden...</source>
        <translation>ZELVO was not found...</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Ordner &amp;wählen...</source>
        <translation>&amp;Choose folder...</translation>
    </message>
    <message>
        <source>Installationsordner von ZELVO wählen</source>
        <translation>Choose the ZELVO installation folder</translation>
    </message>
    <message>
        <source>In %1 gibt es keinen Ordner Daten.</source>
        <translation>%1 has no Daten folder.</translation>
    </message>
    <message>
        <source>Zieldatei wählen</source>
        <translation>Choose the destination file</translation>
    </message>
    <message>
        <source>Zielordner wählen</source>
        <translation>Choose the destination folder</translation>
    </message>
    <message>
        <source>In %1 kann nicht geschrieben werden: %2.</source>
        <translation>Nothing can be written into %1: %2.</translation>
    </message>
    <message>
        <source>Wählen Sie ein anderes Ziel.</source>
        <translation>Choose another destination.</translation>
    </message>
    <message>
        <source>Ziel &amp;wählen...</source>
        <translation>&amp;Choose destination...</translation>
    </message>
    <message>
        <source>Nichts nach %1 geschrieben: %2</source>
        <translation>Nothing written to %1: %2</translation>
    </message>
    <message>
        <source>1 Tabelle nach %1 geschrieben</source>
        <translation>1 table written to %1</translation>
    </message>
    <message>
        <source>%1 Tabellen nach %2 geschrieben</source>
        <translation>%1 tables written to %2</translation>
    </message>
    <message>
        <source>: Bericht nicht geschrieben</source>
        <translation>: report not written</translation>
    </message>
    <message>
        <source>: Lesefehler (%1)</source>
        <translation>: read error (%1)</translation>
    </message>
    <message>
        <source>: Fehler %1</source>
        <translation>: error %1</translation>
    </message>
    <message>
        <source> (mehrdeutig: %1)</source>
        <translation> (ambiguous: %1)</translation>
    </message>
    <message>
        <source>Folgende Tabellen wurden nicht vollständig exportiert:</source>
        <translation>These tables were not exported completely:</translation>
    </message>
    <message>
        <source>Inf&amp;o über ZELVOExport...</source>
        <translation>Ab&amp;out ZELVOExport...</translation>
    </message>
    <message>
        <source>In diesem Ordner können keine Dateien angelegt werden</source>
        <translation>This folder takes no files</translation>
    </message>
    <message>
        <source>... und %1 weitere (siehe Details)</source>
        <translation>... and %1 more (see the details)</translation>
    </message>
</context>
<context>
    <name>CWidmungDlg</name>
    <message>
        <source>Widmung</source>
        <translation>Dedication</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Für alle ZELVO-User</source>
        <translation>For all ZELVO users</translation>
    </message>
</context>
</TS>
