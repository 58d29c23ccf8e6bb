<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TMainform</name>
    <message>
        <source>Kivmerge is merging...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress : %1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge and save library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kivmerge 1.0, made by the Kivmerge developers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select KIV libraries to be merged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kivara Library (*.kvl)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds library files to the end of the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empties the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asks for the output file, then merges the listed libraries into it; while a merge runs, stops it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moves the selected library up (Ctrl+Up)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moves the selected library down (Ctrl+Down)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Libraries to merge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In merge order: the first library that holds a name gives its item. Ctrl+Up and Ctrl+Down move the selected library, Delete removes it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress of the library being read or written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What the merge is doing, and what it did</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading library %1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merging library %1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 % of the merge done. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %, writing - Kivmerge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %, library %2 of %3 - Kivmerge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>repeated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listed above already: this entry adds nothing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 in the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping the merge...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A merge is running. Stop it and close the window? Nothing will be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop and close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go on merging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry, you need at least two libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 from %2 written to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The merged library was written to %1, but these libraries were left out or only partly read:

%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Libraries, in merge order:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read, %2 added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No name was left out as a duplicate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out as duplicates (%1), with the library that gave the item written:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot;: kept from %2, left out of %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The merge was cancelled; nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was written: none of the libraries could be loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was written to %1: none of the libraries could be loaded.

%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot be saved: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
