<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TMainform</name>
    <message>
        <source>Kivmerge is merging...</source>
        <translation>Kivmerge führt zusammen...</translation>
    </message>
    <message>
        <source>Finished...</source>
        <translation>Fertig...</translation>
    </message>
    <message>
        <source>Progress : %1 %</source>
        <translation>Fortschritt : %1 %</translation>
    </message>
    <message>
        <source>Progress...</source>
        <translation>Fortschritt...</translation>
    </message>
    <message>
        <source>Nothing was written</source>
        <translation>Nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>1 item</source>
        <translation>1 Objekt</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 Objekte</translation>
    </message>
    <message>
        <source>1 library</source>
        <translation>1 Bibliothek</translation>
    </message>
    <message>
        <source>%1 libraries</source>
        <translation>%1 Bibliotheken</translation>
    </message>
    <message>
        <source>Add library</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Merge and save library</source>
        <translation>Zusammenführen</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Auf</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Ab</translation>
    </message>
    <message>
        <source>Kivmerge 1.0, made by the Kivmerge developers</source>
        <translation>Kivmerge 1.0, von den Kivmerge-Entwicklern</translation>
    </message>
    <message>
        <source>Select KIV libraries to be merged</source>
        <translation>KIV-Bibliotheken zum Zusammenführen wählen</translation>
    </message>
    <message>
        <source>Kivara Library (*.kvl)</source>
        <translation>Kivara-Bibliothek (*.kvl)</translation>
    </message>
    <message>
        <source>Adds library files to the end of the list</source>
        <translation>Fügt Bibliotheksdateien am Ende der Liste hinzu</translation>
    </message>
    <message>
        <source>Empties the list</source>
        <translation>Leert die Liste</translation>
    </message>
    <message>
        <source>Asks for the output file, then merges the listed libraries into it; while a merge runs, stops it</source>
        <translation>Fragt nach der Ausgabedatei und führt die Bibliotheken der Liste darin zusammen; während des Zusammenführens bricht er es ab</translation>
    </message>
    <message>
        <source>Moves the selected library up (Ctrl+Up)</source>
        <translation>Schiebt die gewählte Bibliothek nach oben (Strg+Auf)</translation>
    </message>
    <message>
        <source>Moves the selected library down (Ctrl+Down)</source>
        <translation>Schiebt die gewählte Bibliothek nach unten (Strg+Ab)</translation>
    </message>
    <message>
        <source>Libraries to merge</source>
        <translation>Zusammenzuführende Bibliotheken</translation>
    </message>
    <message>
        <source>In merge order: the first library that holds a name gives its item. Ctrl+Up and Ctrl+Down move the selected library, Delete removes it.</source>
        <translation>In der Reihenfolge des Zusammenführens: die erste Bibliothek mit einem Namen liefert dessen Objekt. Strg+Auf und Strg+Ab verschieben die gewählte Bibliothek, Entf entfernt sie.</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Progress of the library being read or written</source>
        <translation>Fortschritt der Bibliothek, die gerade gelesen oder geschrieben wird</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>What the merge is doing, and what it did</source>
        <translation>Was das Zusammenführen gerade tut und was es getan hat</translation>
    </message>
    <message>
        <source>Reading library %1 of %2: %3</source>
        <translation>Lese Bibliothek %1 von %2: %3</translation>
    </message>
    <message>
        <source>Merging library %1 of %2: %3</source>
        <translation>Führe Bibliothek %1 von %2 zusammen: %3</translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation>Schreibe %1</translation>
    </message>
    <message>
        <source>%1 % of the merge done. %2</source>
        <translation>%1 % des Zusammenführens erledigt. %2</translation>
    </message>
    <message>
        <source>%1 %, writing - Kivmerge</source>
        <translation>%1 %, schreibe - Kivmerge</translation>
    </message>
    <message>
        <source>%1 %, library %2 of %3 - Kivmerge</source>
        <translation>%1 %, Bibliothek %2 von %3 - Kivmerge</translation>
    </message>
    <message>
        <source>repeated</source>
        <translation>doppelt</translation>
    </message>
    <message>
        <source>Listed above already: this entry adds nothing.</source>
        <translation>Steht schon weiter oben: dieser Eintrag fügt nichts hinzu.</translation>
    </message>
    <message>
        <source>%1 in the list</source>
        <translation>%1 in der Liste</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Stopping the merge...</source>
        <translation>Das Zusammenführen wird abgebrochen...</translation>
    </message>
    <message>
        <source>A merge is running. Stop it and close the window? Nothing will be written.</source>
        <translation>Das Zusammenführen läuft noch. Abbrechen und das Fenster schließen? Es wird nichts geschrieben.</translation>
    </message>
    <message>
        <source>Stop and close</source>
        <translation>Abbrechen und schließen</translation>
    </message>
    <message>
        <source>Go on merging</source>
        <translation>Weiter zusammenführen</translation>
    </message>
    <message>
        <source>Sorry, you need at least two libraries</source>
        <translation>Sie brauchen leider mindestens zwei Bibliotheken</translation>
    </message>
    <message>
        <source>%1 from %2 written to %3</source>
        <translation>%1 aus %2 nach %3 geschrieben</translation>
    </message>
    <message>
        <source>The merged library was written to %1, but these libraries were left out or only partly read:

%2</source>
        <translation>Die zusammengeführte Bibliothek wurde nach %1 geschrieben, aber diese Bibliotheken wurden ausgelassen oder nur teilweise gelesen:

%2</translation>
    </message>
    <message>
        <source>Libraries, in merge order:</source>
        <translation>Bibliotheken in der Reihenfolge des Zusammenführens:</translation>
    </message>
    <message>
        <source>%1 read, %2 added</source>
        <translation>%1 gelesen, %2 übernommen</translation>
    </message>
    <message>
        <source>left out</source>
        <translation>ausgelassen</translation>
    </message>
    <message>
        <source>No name was left out as a duplicate.</source>
        <translation>Kein Name wurde als doppelt ausgelassen.</translation>
    </message>
    <message>
        <source>Left out as duplicates (%1), with the library that gave the item written:</source>
        <translation>Als doppelt ausgelassen (%1), mit der Bibliothek, deren Objekt geschrieben wurde:</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: kept from %2, left out of %3</source>
        <translation>„%1“: behalten aus %2, ausgelassen aus %3</translation>
    </message>
    <message>
        <source>The merge was cancelled; nothing was written.</source>
        <translation>Das Zusammenführen wurde abgebrochen; nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>Nothing was written: none of the libraries could be loaded.</source>
        <translation>Nichts wurde geschrieben: keine der Bibliotheken ließ sich laden.</translation>
    </message>
    <message>
        <source>Nothing was written to %1: none of the libraries could be loaded.

%2</source>
        <translation>Nach %1 wurde nichts geschrieben: keine der Bibliotheken ließ sich laden.

%2</translation>
    </message>
    <message>
        <source>The merged library was written to %1; there was not enough memory to list what the merge did.</source>
        <translation>Die zusammengeführte Bibliothek wurde nach %1 geschrieben; für eine Aufstellung dessen, was die Zusammenführung getan hat, reichte der Speicher nicht.</translation>
    </message>
    <message>
        <source>%1: cannot be saved: %2</source>
        <translation>%1: kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
</TS>
