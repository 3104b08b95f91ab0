<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CompatWindow</name>
    <message>
        <source>Result Summary Pass</source>
        <translation>Réussi</translation>
    </message>
</context>
</TS>
