<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr_ME">
<context>
    <name>AccessCenterForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>AccessControlAdministrationForm</name>
    <message>
        <source>Select</source>
        <comment>crud</comment>
        <translation>Odaberi</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>crud</comment>
        <translation>Obriši</translation>
    </message>
    <message>
        <source>Update</source>
        <comment>crud</comment>
        <translation>Izmijeni</translation>
    </message>
    <message>
        <source>Insert</source>
        <comment>crud</comment>
        <translation>Dodaj</translation>
    </message>
</context>
<context>
    <name>AccessControlConfigForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>JobForm</name>
    <message>
        <source>Form</source>
        <translation>Posao</translation>
    </message>
</context>
<context>
    <name>Baza</name>
    <message>
        <source>Access Record</source>
        <translation>Kontrola Pristupa</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>Document Item</source>
        <translation>Stavke Dokumenta</translation>
    </message>
    <message>
        <source>Fiscal Closure</source>
        <translation>Fiskalna Zaključenja</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Artikli</translation>
    </message>
    <message>
        <source>Item Group</source>
        <translation>Vrste Artikala</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Jezici</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Objekti</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Plaćanja</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>Osobine</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Skripte</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>Sekvence</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Subjekti</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Porezi</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Prevodi</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Korisnici</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Smjena</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Promjenljive</translation>
    </message>
    <message>
        <source> [Graph]</source>
        <translation> [Relacije]</translation>
    </message>
    <message>
        <source> [History]</source>
        <translation> [Istorija]</translation>
    </message>
    <message>
        <source> [Property]</source>
        <translation> [Osobine]</translation>
    </message>
    <message>
        <source> [Translation]</source>
        <translation> [Prevod]</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Layer</source>
        <translation>Sloj</translation>
    </message>
    <message>
        <source>Parent ID</source>
        <translation>Roditelj ID</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Roditelj</translation>
    </message>
    <message>
        <source>Child ID</source>
        <translation>Dijete ID</translation>
    </message>
    <message>
        <source>Child</source>
        <translation>Dijete</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Naziv</translation>
    </message>
    <message>
        <source>Weight</source>
        <translation>Težina</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Dodaj</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Izmijeni</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Obriši</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Odaberi</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>Potvr</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Vrsta</translation>
    </message>
    <message>
        <source>Customer ID</source>
        <translation>Kupac ID</translation>
    </message>
    <message>
        <source>Supplier ID</source>
        <translation>Dobavljač ID</translation>
    </message>
    <message>
        <source>Decription</source>
        <translation>Opis</translation>
    </message>
    <message>
        <source>Issue Date</source>
        <translation>Datum Izdavanja</translation>
    </message>
    <message>
        <source>Receipt Date</source>
        <translation>Datum Prijema</translation>
    </message>
    <message>
        <source>Due Date</source>
        <translation>Datum Isteka</translation>
    </message>
    <message>
        <source>Payment Date</source>
        <translation>Datum Plaćanja</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Document ID</source>
        <translation>Dokument ID</translation>
    </message>
    <message>
        <source>Item ID</source>
        <translation>Artikal ID</translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation>Količina</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Cijena</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>Popust</translation>
    </message>
    <message>
        <source>Closure seq</source>
        <translation>Broj Zaključenja</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Ukupno</translation>
    </message>
    <message>
        <source>Close Date</source>
        <translation>Datum Zaključenja</translation>
    </message>
    <message>
        <source>Start Date</source>
        <translation>Datum od</translation>
    </message>
    <message>
        <source>Collection ID</source>
        <translation>Kolekcija</translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>Porez ID</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Mjera</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Kod</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>language</comment>
        <translation>Jezik</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>Klasa</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>Konfiguracija</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktivan</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresa</translation>
    </message>
    <message>
        <source>Code</source>
        <comment>subject</comment>
        <translation>Šifra</translation>
    </message>
    <message>
        <source>VAT</source>
        <translation>PDV</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>subject</comment>
        <translation>Subjekat</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>tax</comment>
        <translation>Porez</translation>
    </message>
    <message>
        <source>Percent</source>
        <translation>Procenat</translation>
    </message>
    <message>
        <source>Tax Group</source>
        <translation>Poreska Grupa</translation>
    </message>
    <message>
        <source>language Code</source>
        <translation>kod</translation>
    </message>
    <message>
        <source>Context</source>
        <translation>Kontekst</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Tekst</translation>
    </message>
    <message>
        <source>Translation</source>
        <comment>translation</comment>
        <translation>Prevod</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>user</comment>
        <translation>Korisnik</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Lozinka</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Korisničko Ime</translation>
    </message>
    <message>
        <source>e-mail</source>
        <translation>e-mail</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>Vidljiv</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Datum završetka</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Datum Početka</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>Korisnik ID</translation>
    </message>
    <message>
        <source>Vendor</source>
        <translation>Izdavalac</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>card</comment>
        <translation>Korisnik</translation>
    </message>
    <message>
        <source>Vendor ID</source>
        <translation>Izdavalac ID</translation>
    </message>
    <message>
        <source>Subject ID</source>
        <translation>Korisnik ID</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Valid until</source>
        <translation>Važi do</translation>
    </message>
    <message>
        <source>Valid from</source>
        <translation>Važi od</translation>
    </message>
    <message>
        <source>Remote ID</source>
        <translation>Udaljeni ID</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Verzija</translation>
    </message>
    <message>
        <source>Service</source>
        <comment>Item.Type</comment>
        <translation>Servis</translation>
    </message>
    <message>
        <source>Money</source>
        <comment>Item.Type</comment>
        <translation>Novac</translation>
    </message>
    <message>
        <source>Good</source>
        <comment>Item.Type</comment>
        <translation>Roba</translation>
    </message>
</context>
<context>
    <name>RecordEditForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Obriši</translation>
    </message>
</context>
<context>
    <name>RecordPropertiesAdministrationForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
    <message>
        <source>%1: table `%2` not found</source>
        <translation>%1: tabela `%2` nije pronađena</translation>
    </message>
</context>
<context>
    <name>RecordSelectForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>TableAdministrationForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Opšte osobine</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Podešavanja</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>Relacije</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Istorija</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Prevod</translation>
    </message>
    <message>
        <source>%1: Detected history table %2</source>
        <translation>%1: Detektovana tabela sa istorijom  - %2</translation>
    </message>
</context>
<context>
    <name>TableGraphAdministrationForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
</TS>
