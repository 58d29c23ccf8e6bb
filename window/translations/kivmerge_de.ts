<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TAboutBox</name>
    <message>
        <source>About Kivmerge</source>
        <translation>Über Kivmerge</translation>
    </message>
    <message>
        <source>Merges Kivara libraries (.kvl) into one. Where libraries hold items of the same name, the library higher in the list gives the item; the result is sorted by name.</source>
        <translation>Führt Kivara-Bibliotheken (.kvl) zu einer zusammen. Haben Bibliotheken Objekte gleichen Namens, liefert die weiter oben in der Liste das Objekt; das Ergebnis ist nach Namen sortiert.</translation>
    </message>
    <message>
        <source>Add library (Ctrl+O) adds libraries to the list; files and folders dropped on the list are added where they are dropped.</source>
        <translation>Hinzufügen (Strg+O) nimmt Bibliotheken in die Liste auf; auf die Liste gezogene Dateien und Ordner kommen an die Stelle, an der sie losgelassen werden.</translation>
    </message>
    <message>
        <source>Up and Down (Ctrl+Up, Ctrl+Down) change the order; Delete removes the selected library; Ctrl+Z takes an edit back.</source>
        <translation>Auf und Ab (Strg+Auf, Strg+Ab) ändern die Reihenfolge; Entf entfernt die gewählte Bibliothek; Strg+Z nimmt eine Änderung zurück.</translation>
    </message>
    <message>
        <source>Merge and save library (Ctrl+S) asks where to write the result, then merges; Escape stops a running merge.</source>
        <translation>Zusammenführen (Strg+S) fragt, wohin das Ergebnis geschrieben wird, und führt dann zusammen; Esc hält ein laufendes Zusammenführen an.</translation>
    </message>
    <message>
        <source>Preview (Ctrl+P) widens the window and shows what a merge would write, without writing anything.</source>
        <translation>Vorschau (Strg+P) verbreitert das Fenster und zeigt, was ein Zusammenführen schreiben würde, ohne etwas zu schreiben.</translation>
    </message>
    <message>
        <source>kivmerge-cli merges the same way from scripts.</source>
        <translation>kivmerge-cli führt auf dieselbe Weise aus Skripten zusammen.</translation>
    </message>
    <message>
        <source>Settings (the folders the dialogs were last in) are kept in %1</source>
        <translation>Die Einstellungen (die zuletzt in den Dialogen gewählten Ordner) stehen in %1</translation>
    </message>
    <message>
        <source>Show preview</source>
        <translation>Vorschau zeigen</translation>
    </message>
</context>
<context>
    <name>TEngineError</name>
    <message>
        <source>%1 changed since it was loaded</source>
        <translation>%1 hat sich seit dem Laden geändert</translation>
    </message>
    <message>
        <source>%1 changed while it was being merged</source>
        <translation>%1 hat sich während des Zusammenführens geändert</translation>
    </message>
    <message>
        <source>%1 items are more than a library can hold</source>
        <translation>%1 Objekte sind mehr, als eine Bibliothek fassen kann</translation>
    </message>
    <message>
        <source>%1: cannot be %2: %3</source>
        <translation>%1: kann nicht %2 werden: %3</translation>
    </message>
    <message>
        <source>%1: out of memory</source>
        <translation>%1: nicht genug Speicher</translation>
    </message>
    <message>
        <source>a merge is already running</source>
        <translation>es läuft bereits ein Zusammenführen</translation>
    </message>
    <message>
        <source>category %1 is out of range (%2 categories)</source>
        <translation>Kategorie %1 liegt außerhalb des Bereichs (%2 Kategorien)</translation>
    </message>
    <message>
        <source>created</source>
        <translation>angelegt</translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation>es ist ein Gerät, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is a directory</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <source>it is a named pipe, not a regular file</source>
        <translation>es ist eine benannte Pipe, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation>es ist ein Socket, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is a symbolic link to a file that does not exist</source>
        <translation>es ist ein symbolischer Link auf eine Datei, die es nicht gibt</translation>
    </message>
    <message>
        <source>it belongs to another user, in a folder where only its owner may replace it</source>
        <translation>sie gehört einem anderen Benutzer, in einem Ordner, in dem nur ihr Eigentümer sie ersetzen darf</translation>
    </message>
    <message>
        <source>it is append-only</source>
        <translation>an sie kann nur angefügt werden</translation>
    </message>
    <message>
        <source>the folder is append-only</source>
        <translation>an den Ordner kann nur angefügt werden</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it was not created</source>
        <translation>sie wurde nicht angelegt</translation>
    </message>
    <message>
        <source>item %1 is out of range (%2 items)</source>
        <translation>Objekt %1 liegt außerhalb des Bereichs (%2 Objekte)</translation>
    </message>
    <message>
        <source>name %1 of category %2 is out of range</source>
        <translation>Name %1 der Kategorie %2 liegt außerhalb des Bereichs</translation>
    </message>
    <message>
        <source>replaced</source>
        <translation>ersetzt</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>gespeichert</translation>
    </message>
    <message>
        <source>the file being written was cut short</source>
        <translation>die Datei wurde beim Schreiben gekürzt</translation>
    </message>
    <message>
        <source>the item is shorter than its %1-byte header</source>
        <translation>das Objekt ist kürzer als sein %1 Byte langer Kopf</translation>
    </message>
    <message>
        <source>the name cannot be a file name</source>
        <translation>der Name kann kein Dateiname sein</translation>
    </message>
    <message>
        <source>the records placed do not fill the library</source>
        <translation>die geschriebenen Einträge füllen die Bibliothek nicht</translation>
    </message>
    <message>
        <source>there is no target library to add to</source>
        <translation>es gibt keine Zielbibliothek zum Hinzufügen</translation>
    </message>
    <message>
        <source>there is no target library to merge into</source>
        <translation>es gibt keine Zielbibliothek zum Zusammenführen</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>Schreiben fehlgeschlagen</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
    <message>
        <source>%1: cannot be read: %2</source>
        <translation>%1: nicht lesbar: %2</translation>
    </message>
</context>
<context>
    <name>TEntryMenu</name>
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
        <source>Move to top</source>
        <translation>Ganz nach oben</translation>
    </message>
    <message>
        <source>Move to bottom</source>
        <translation>Ganz nach unten</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
</context>
<context>
    <name>TLeftOutModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kept from</source>
        <translation>Behalten aus</translation>
    </message>
    <message>
        <source>Left out of</source>
        <translation>Ausgelassen aus</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopie</translation>
    </message>
    <message>
        <source>kept as &quot;%1&quot;</source>
        <translation>behalten als „%1“</translation>
    </message>
</context>
<context>
    <name>TListEditor</name>
    <message>
        <source>Add library</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add libraries</source>
        <translation>Bibliotheken hinzufügen</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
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
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Remove library</source>
        <translation>Bibliothek entfernen</translation>
    </message>
    <message>
        <source>Remove libraries</source>
        <translation>Bibliotheken entfernen</translation>
    </message>
</context>
<context>
    <name>TListTexts</name>
    <message>
        <source>%1 was not added: it is no .kvl library</source>
        <translation>%1 wurde nicht aufgenommen: keine .kvl-Bibliothek</translation>
    </message>
    <message>
        <source>%1 files were not added, as they are no .kvl libraries: %2</source>
        <translation>%1 Dateien wurden nicht aufgenommen, da sie keine .kvl-Bibliotheken sind: %2</translation>
    </message>
</context>
<context>
    <name>TLoadResult</name>
    <message>
        <source>the file ends before item %1</source>
        <translation>die Datei endet vor Objekt %1</translation>
    </message>
    <message>
        <source>the size of item %1 is cut off</source>
        <translation>die Größe von Objekt %1 ist abgeschnitten</translation>
    </message>
    <message>
        <source>item %1 has the size %2</source>
        <translation>Objekt %1 hat die Größe %2</translation>
    </message>
    <message>
        <source>item %1 is too large</source>
        <translation>Objekt %1 ist zu groß</translation>
    </message>
    <message>
        <source>item %1 runs past the end of the file</source>
        <translation>Objekt %1 reicht über das Ende der Datei hinaus</translation>
    </message>
    <message>
        <source>item %1 is shorter than its %2-byte header</source>
        <translation>Objekt %1 ist kürzer als sein %2 Byte langer Kopf</translation>
    </message>
    <message>
        <source>item %1: %2</source>
        <translation>Objekt %1: %2</translation>
    </message>
</context>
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
        <source>The preview was cancelled.</source>
        <translation>Die Vorschau wurde abgebrochen.</translation>
    </message>
    <message>
        <source>No preview: %1</source>
        <translation>Keine Vorschau: %1</translation>
    </message>
    <message>
        <source>No preview: none of the libraries could be loaded.</source>
        <translation>Keine Vorschau: keine der Bibliotheken ließ sich laden.</translation>
    </message>
    <message>
        <source>Preview: %1 from %2; nothing was written.</source>
        <translation>Vorschau: %1 aus %2; nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>loaded</source>
        <translation>geladen</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>nicht lesbar: %1</translation>
    </message>
    <message>
        <source>not a library</source>
        <translation>keine Bibliothek</translation>
    </message>
    <message>
        <source>damaged: %1 of %2 items read (%3)</source>
        <translation>beschädigt: %1 von %2 Objekten gelesen (%3)</translation>
    </message>
    <message>
        <source>… and 1 more line, in the details</source>
        <translation>… und 1 weitere Zeile, in den Details</translation>
    </message>
    <message>
        <source>… and %1 more lines, in the details</source>
        <translation>… und %1 weitere Zeilen, in den Details</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>Objekte</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>removed after it was added</source>
        <translation>nach dem Hinzufügen entfernt</translation>
    </message>
    <message>
        <source>appeared after it was added</source>
        <translation>nach dem Hinzufügen erschienen</translation>
    </message>
    <message>
        <source>replaced after it was added</source>
        <translation>nach dem Hinzufügen ersetzt</translation>
    </message>
    <message>
        <source>changed after it was added</source>
        <translation>nach dem Hinzufügen geändert</translation>
    </message>
    <message>
        <source>written by the last merge</source>
        <translation>vom letzten Zusammenführen geschrieben</translation>
    </message>
    <message>
        <source>not checked yet</source>
        <translation>noch nicht geprüft</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>fehlt</translation>
    </message>
    <message>
        <source>listed above already</source>
        <translation>steht schon weiter oben</translation>
    </message>
    <message>
        <source>1 copy</source>
        <translation>1 Kopie</translation>
    </message>
    <message>
        <source>%1 copies</source>
        <translation>%1 Kopien</translation>
    </message>
    <message>
        <source>%1 left out: %2 identical, %3 different</source>
        <translation>%1 ausgelassen: %2 gleich, %3 abweichend</translation>
    </message>
    <message>
        <source>1 different copy kept under a new name</source>
        <translation>1 abweichende Kopie unter neuem Namen behalten</translation>
    </message>
    <message>
        <source>%1 different copies kept under new names</source>
        <translation>%1 abweichende Kopien unter neuen Namen behalten</translation>
    </message>
    <message>
        <source>identical</source>
        <translation>gleich</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>weicht ab</translation>
    </message>
    <message>
        <source>renamed</source>
        <translation>umbenannt</translation>
    </message>
    <message>
        <source> (kept as &quot;%1&quot;)</source>
        <translation> (behalten als „%1“)</translation>
    </message>
    <message>
        <source>Left out as duplicates or kept under new names (%1), with the library that gave the item written under the name:</source>
        <translation>Als doppelt ausgelassen oder unter neuem Namen behalten (%1), mit der Bibliothek, deren Objekt unter dem Namen geschrieben wurde:</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
    <message>
        <source>out of memory after %1 of %2 items read</source>
        <translation>nicht genug Speicher nach %1 von %2 gelesenen Objekten</translation>
    </message>
    <message>
        <source>not read: the run stopped before it</source>
        <translation>nicht gelesen: das Zusammenführen endete vorher</translation>
    </message>
    <message>
        <source>cannot be read: %1 (after %2 of %3 items)</source>
        <translation>nicht lesbar: %1 (nach %2 von %3 Objekten)</translation>
    </message>
    <message>
        <source>No file manager could be started to show the folder %1.</source>
        <translation>Es konnte kein Dateimanager gestartet werden, um den Ordner %1 zu zeigen.</translation>
    </message>
    <message>
        <source>F1 shows help; Ctrl+P a preview of the merge.</source>
        <translation>F1 zeigt die Hilfe, Strg+P eine Vorschau des Zusammenführens.</translation>
    </message>
    <message>
        <source>Add libraries (Ctrl+O)</source>
        <translation>Bibliotheken hinzufügen (Strg+O)</translation>
    </message>
    <message>
        <source>Merge and save library (Ctrl+S)</source>
        <translation>Zusammenführen und speichern (Strg+S)</translation>
    </message>
    <message>
        <source>Previewing...</source>
        <translation>Vorschau...</translation>
    </message>
    <message>
        <source>The screen is too narrow for the preview.</source>
        <translation>Der Bildschirm ist zu schmal für die Vorschau.</translation>
    </message>
    <message>
        <source>Add libraries with &quot;Add library&quot;, or drop them here.</source>
        <translation>Bibliotheken mit „Hinzufügen“ aufnehmen oder hierher ziehen.</translation>
    </message>
</context>
<context>
    <name>TPreviewModel</name>
    <message>
        <source>left out, kept from %1</source>
        <translation>ausgelassen, behalten aus %1</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>differs from &quot;%1&quot; of %2</source>
        <translation>weicht ab von „%1“ aus %2</translation>
    </message>
    <message>
        <source>kept as &quot;%1&quot;</source>
        <translation>behalten als „%1“</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopie</translation>
    </message>
    <message>
        <source>chosen</source>
        <translation>gewählt</translation>
    </message>
    <message>
        <source>keeps the name: chosen with &quot;Keep this copy&quot;</source>
        <translation>behält den Namen: mit „Diese Kopie behalten“ gewählt</translation>
    </message>
</context>
<context>
    <name>TPreviewPane</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Merges the listed libraries without writing anything and shows the result</source>
        <translation>Führt die Bibliotheken der Liste zusammen, ohne etwas zu schreiben, und zeigt das Ergebnis</translation>
    </message>
    <message>
        <source>Keep copies that differ</source>
        <translation>Abweichende Kopien behalten</translation>
    </message>
    <message>
        <source>Keep the replaced library as a backup</source>
        <translation>Ersetzte Bibliothek als Sicherung behalten</translation>
    </message>
    <message>
        <source>A library the merge replaces is kept beside it, under its name with ~ added</source>
        <translation>Eine Bibliothek, die das Zusammenführen ersetzt, bleibt daneben erhalten, unter ihrem Namen mit angehängtem ~</translation>
    </message>
    <message>
        <source>Filter by name or category</source>
        <translation>Nach Namen oder Kategorie filtern</translation>
    </message>
    <message>
        <source>All items</source>
        <translation>Alle Objekte</translation>
    </message>
    <message>
        <source>Only left-out copies</source>
        <translation>Nur ausgelassene Kopien</translation>
    </message>
    <message>
        <source>Only copies that differ</source>
        <translation>Nur abweichende Kopien</translation>
    </message>
    <message>
        <source>Preview of the merged library</source>
        <translation>Vorschau der zusammengeführten Bibliothek</translation>
    </message>
    <message>
        <source>Keep this copy</source>
        <translation>Diese Kopie behalten</translation>
    </message>
    <message>
        <source>Preview shows what a merge would write.</source>
        <translation>Die Vorschau zeigt, was das Zusammenführen schreiben würde.</translation>
    </message>
    <message>
        <source>(the list has changed since)</source>
        <translation>(die Liste hat sich seitdem geändert)</translation>
    </message>
    <message>
        <source>%1 in the result</source>
        <translation>%1 im Ergebnis</translation>
    </message>
    <message>
        <source>Copies whose bytes differ from the copy kept are written too, each under its name with a number added; identical copies are still left out</source>
        <translation>Kopien, deren Bytes von der behaltenen Kopie abweichen, werden auch geschrieben, jede unter ihrem Namen mit einer angehängten Nummer; gleiche Kopien werden weiterhin ausgelassen</translation>
    </message>
    <message>
        <source>%1 chosen</source>
        <translation>%1 gewählt</translation>
    </message>
    <message>
        <source>Forget this choice</source>
        <translation>Wahl aufheben</translation>
    </message>
    <message>
        <source>Forget all choices</source>
        <translation>Alle Wahlen aufheben</translation>
    </message>
    <message>
        <source>Clear the filter</source>
        <translation>Filter leeren</translation>
    </message>
</context>
<context>
    <name>TSummaryDialog</name>
    <message>
        <source>Libraries, in merge order:</source>
        <translation>Bibliotheken, in der Reihenfolge des Zusammenführens:</translation>
    </message>
    <message>
        <source>Copies left out (%1), with the library that kept the name:</source>
        <translation>Ausgelassene Kopien (%1), mit der Bibliothek, die den Namen behielt:</translation>
    </message>
    <message>
        <source>Filter by name</source>
        <translation>Nach Namen filtern</translation>
    </message>
    <message>
        <source>Copies left out</source>
        <translation>Ausgelassene Kopien</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save report...</source>
        <translation>Bericht speichern...</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message>
        <source>JSON report (*.json)</source>
        <translation>JSON-Bericht (*.json)</translation>
    </message>
    <message>
        <source>#</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Items read</source>
        <translation>Gelesen</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Hinzugefügt</translation>
    </message>
    <message>
        <source>left out</source>
        <translation>ausgelassen</translation>
    </message>
    <message>
        <source>Libraries, in merge order</source>
        <translation>Bibliotheken, in der Reihenfolge des Zusammenführens</translation>
    </message>
    <message>
        <source>The report cannot be saved to %1: %2</source>
        <translation>Der Bericht kann nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>All copies</source>
        <translation>Alle Kopien</translation>
    </message>
    <message>
        <source>Identical copies</source>
        <translation>Gleiche Kopien</translation>
    </message>
    <message>
        <source>Copies that differ</source>
        <translation>Abweichende Kopien</translation>
    </message>
    <message>
        <source>Copies kept under a new name</source>
        <translation>Unter neuem Namen behaltene Kopien</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Copies left out or kept under a new name (%1), with the library that kept the name:</source>
        <translation>Ausgelassene oder unter neuem Namen behaltene Kopien (%1), mit der Bibliothek, die den Namen behielt:</translation>
    </message>
    <message>
        <source>Clear the filter</source>
        <translation>Filter leeren</translation>
    </message>
    <message>
        <source>There is not enough memory to copy the summary.</source>
        <translation>Es ist nicht genug Speicher frei, um die Zusammenfassung zu kopieren.</translation>
    </message>
</context>
<context>
    <name>TWindowActions</name>
    <message>
        <source>Add libraries...</source>
        <translation>Bibliotheken hinzufügen...</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Merge and save library...</source>
        <translation>Zusammenführen und speichern...</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>About Kivmerge</source>
        <translation>Über Kivmerge</translation>
    </message>
</context>
</TS>
