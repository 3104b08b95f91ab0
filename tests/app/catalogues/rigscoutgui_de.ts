<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CompatWindow</name>
    <message>
        <source>Result Summary Pass</source>
        <translation>Bestanden</translation>
    </message>
</context>
</TS>
