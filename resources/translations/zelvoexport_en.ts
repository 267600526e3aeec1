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
    <message>
        <source>Tabelleninhalt =&gt; Log-Dateien</source>
        <translation>Table contents =&gt; log files</translation>
    </message>
</context>
<context>
    <name>CExportDlg</name>
    <message>
        <source>Tabellendokumente (*.xlsx)</source>
        <translation>Spreadsheets (*.xlsx)</translation>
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
        <source>Tabellendokument (.xlsx)</source>
        <translation>Spreadsheet (.xlsx)</translation>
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
        <source>... und %1 weitere (siehe Details)</source>
        <translation>... and %1 more (see the details)</translation>
    </message>
    <message>
        <source>Inf&amp;o über ZELVOExport...</source>
        <translation>Ab&amp;out ZELVOExport...</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Keine Tabelle gewählt</source>
        <translation>No table selected</translation>
    </message>
    <message>
        <source>Der Ordner %1 konnte nicht geöffnet werden: kein Dateimanager gefunden</source>
        <translation>The folder %1 could not be opened: no file manager found</translation>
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
<context>
    <name>Outcome</name>
    <message>
        <source>%1: mehr Zeilen, als ein Blatt fasst (%2); fortgesetzt auf dem Blatt %1 (2)</source>
        <translation>%1: more rows than a sheet holds (%2); continued on sheet %1 (2)</translation>
    </message>
    <message>
        <source>%1: mehr Zeilen, als ein Blatt fasst (%2); fortgesetzt auf den Blättern %1 (2) bis %1 (%3)</source>
        <translation>%1: more rows than a sheet holds (%2); continued on sheets %1 (2) to %1 (%3)</translation>
    </message>
    <message>
        <source>%1 ist keine Datei, die zelvo-export geschrieben hat; wählen Sie einen anderen Namen oder entfernen Sie sie</source>
        <translation>%1 is not a file zelvo-export wrote; choose another name or remove it</translation>
    </message>
    <message>
        <source>%1 enthält Tabellen, die zelvo-export nicht geschrieben hat (%2); wählen Sie einen anderen Namen oder entfernen Sie sie</source>
        <translation>%1 holds tables zelvo-export did not write (%2); choose another name or remove them</translation>
    </message>
    <message>
        <source>In %1 kann nicht geschrieben werden: %2</source>
        <translation>cannot write into %1: %2</translation>
    </message>
    <message>
        <source>der Ordner fehlt und kann nicht angelegt werden</source>
        <translation>the folder is missing and cannot be made</translation>
    </message>
    <message>
        <source>in diesem Ordner können keine Dateien angelegt werden</source>
        <translation>this folder takes no files</translation>
    </message>
    <message>
        <source>DatenVersion.dat enthält keinen Versionsdatensatz und bekommt keinen: es ist ein symbolischer Link, und durch einen Link wird nie geschrieben</source>
        <translation>DatenVersion.dat holds no version record and is not given one: it is a symbolic link, and no write follows one</translation>
    </message>
    <message>
        <source>DatenVersion.dat enthält keinen Versionsdatensatz und bekommt keinen: die Datei hat weitere Namen (harte Links), und eine solche Datei wird nie beschrieben</source>
        <translation>DatenVersion.dat holds no version record and is not given one: it has other names (hard links), and such a file is never written</translation>
    </message>
    <message>
        <source>Warten auf ein anderes Programm aufgegeben</source>
        <translation>gave up waiting for another program</translation>
    </message>
    <message>
        <source>ein anderes Programm</source>
        <translation>another program</translation>
    </message>
    <message>
        <source>Prozess %1 (%2)</source>
        <translation>process %1 (%2)</translation>
    </message>
    <message>
        <source>Warte auf %1, das in %2 schreibt; höchstens %3 s</source>
        <translation>waiting for %1, which is writing into %2; for %3 s at most</translation>
    </message>
    <message>
        <source> und </source>
        <translation> and </translation>
    </message>
    <message>
        <source>die Standardausgabe</source>
        <translation>standard output</translation>
    </message>
    <message>
        <source>kein Fehler</source>
        <translation>no error</translation>
    </message>
    <message>
        <source>Datei nicht gefunden</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>ungültiger Pfad</source>
        <translation>invalid path</translation>
    </message>
    <message>
        <source>zu viele offene Dateien</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>Zugriff verweigert</source>
        <translation>access denied</translation>
    </message>
    <message>
        <source>von einem anderen Prozess belegt</source>
        <translation>held by another process</translation>
    </message>
    <message>
        <source>Datenträger voll</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>unbekannter Fehler</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>Ursache %1, %2</source>
        <translation>cause %1, %2</translation>
    </message>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Keine Berechtigung</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Schreibgeschütztes Dateisystem</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>Kein Platz mehr auf dem Datenträger</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>Kontingent überschritten</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Datei zu groß</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>Ein Ordner steht an seiner Stelle</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>Kein Ordner</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>Datei oder Ordner nicht vorhanden</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>Zu wenig Arbeitsspeicher</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>%1: %2 nicht gefunden; ohne deren Angaben geschrieben</source>
        <translation>%1: %2 not found; written without its data</translation>
    </message>
    <message>
        <source>%1 nicht gefunden; ohne Zeilen exportiert</source>
        <translation>%1 not found; exported with no rows</translation>
    </message>
    <message>
        <source>%1 ist verkürzt: endet %2 in Datensatz %3; diese Bytes sind nicht exportiert</source>
        <translation>%1 is cut short: it ends %2 into record %3; those bytes are not exported</translation>
    </message>
    <message>
        <source>%1 Byte</source>
        <translation>%1 byte</translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 konnte nicht bis zum Ende gelesen werden (%2)</source>
        <translation>%1 could not be read to its end (%2)</translation>
    </message>
    <message>
        <source>; vor dem Fehler gelesen und geschrieben: %1</source>
        <translation>; written are the %1 read before the error</translation>
    </message>
    <message>
        <source>%1 Datensatz</source>
        <translation>%1 record</translation>
    </message>
    <message>
        <source>%1 Datensätze</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>%1 konnte nicht geöffnet werden (%2)</source>
        <translation>%1 could not be opened (%2)</translation>
    </message>
    <message>
        <source>; mehrere Dateien passen in anderer Schreibung: %1</source>
        <translation>; several files match it in another case: %1</translation>
    </message>
    <message>
        <source>Bericht</source>
        <translation>report</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Ausgabe</source>
        <translation>output</translation>
    </message>
    <message>
        <source>%1: nichts geschrieben; %2 bleibt, wie es war</source>
        <translation>%1: nothing written; %2 is kept as it was</translation>
    </message>
    <message>
        <source>%1: nichts nach %2 geschrieben</source>
        <translation>%1: nothing written to %2</translation>
    </message>
    <message>
        <source>%1: %2 nicht nach %3 geschrieben: %4</source>
        <translation>%1: %2 not written to %3: %4</translation>
    </message>
    <message>
        <source>der Ordner %1 kann nicht angelegt werden: %2</source>
        <translation>cannot create %1: %2</translation>
    </message>
    <message>
        <source>Tabellen konnten nicht gelesen werden; die frühere Datei bleibt erhalten</source>
        <translation>tables could not be read; the earlier file is kept</translation>
    </message>
    <message>
        <source>Tabellen konnten nicht gelesen werden</source>
        <translation>tables could not be read</translation>
    </message>
    <message>
        <source>abgebrochen</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>nichts nach %1 geschrieben: %2</source>
        <translation>nothing written to %1: %2</translation>
    </message>
    <message>
        <source>abgebrochen; die frühere Datei bleibt erhalten</source>
        <translation>cancelled; the earlier file is kept</translation>
    </message>
    <message>
        <source>abgebrochen: %1 von %2 nach %3 geschrieben, die übrigen nicht</source>
        <translation>cancelled: %1 of %2 written to %3, the others not</translation>
    </message>
    <message>
        <source>%1 Tabelle</source>
        <translation>%1 table</translation>
    </message>
    <message>
        <source>%1 Tabellen</source>
        <translation>%1 tables</translation>
    </message>
</context>
</TS>
