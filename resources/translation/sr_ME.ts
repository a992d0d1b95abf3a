<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr_ME">
<context>
    <name>JobForm</name>
    <message>
        <source>Form</source>
        <translation>Posao</translation>
    </message>
</context>
</TS>
