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
    <message>
        <source>Are you sure that you want to delete current record</source>
        <translation>Da li ste sigurni da želite obrisati tekući zapis?</translation>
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
<context>
    <name>AccessControlAdmministrationForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>FuelDispenserForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>FuelDisplayForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>KomKonForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>LocationForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>PetrolForm</name>
    <message>
        <source>Form</source>
        <translation>Administracija Baze Podataka</translation>
    </message>
</context>
<context>
    <name>QWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Nazad</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Dalje &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Završi</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Pomoć</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>Potvrdi</translation>
    </message>
    <message>
        <source>Go Back</source>
        <translation>Nazad</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Dalje</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Gotovo</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomoć</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>U redu</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sačuvaj</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>Sačuvaj sve</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Otvori</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Da</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>Da za &amp;sve</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Ne</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>N&amp;e za sve</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Prekini</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Pokušaj ponovo</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Zanemari</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zatvori</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Odbaci</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomoć</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Primijeni</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Poništi</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Vrati podrazumijevano</translation>
    </message>
</context>
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;U redu</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Sačuvaj</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Odustani</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Zatvori</translation>
    </message>
    <message>
        <source>Close without Saving</source>
        <translation>Zatvori bez čuvanja</translation>
    </message>
</context>
<context>
    <name>QDialogButtonBox</name>
    <message>
        <source>OK</source>
        <translation>U redu</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;U redu</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sačuvaj</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Sačuvaj</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Otvori</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Odustani</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zatvori</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Zatvori</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Primijeni</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Poništi</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomoć</translation>
    </message>
    <message>
        <source>Don't Save</source>
        <translation>Nemoj sačuvati</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Odbaci</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Da</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>Da za &amp;sve</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Ne</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>N&amp;e za sve</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>Sačuvaj sve</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Prekini</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Pokušaj ponovo</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Zanemari</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Vrati podrazumijevano</translation>
    </message>
    <message>
        <source>Close without Saving</source>
        <translation>Zatvori bez čuvanja</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>OK</source>
        <translation>U redu</translation>
    </message>
    <message>
        <source>Show Details...</source>
        <translation>Prikaži detalje...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Sakrij detalje...</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>O Qt-u</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Opozovi</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Ponovi</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Isij&amp;eci</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopiraj</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Nalijepi</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Obriši</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Označi sve</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Look in:</source>
        <translation>Pogledaj u:</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>&amp;Naziv datoteke:</translation>
    </message>
    <message>
        <source>Files of type:</source>
        <translation>Vrsta datoteka:</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Nazad</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Naprijed</translation>
    </message>
    <message>
        <source>Parent Directory</source>
        <translation>Nadređena fascikla</translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation>Napravi novu fasciklu</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Prikaz liste</translation>
    </message>
    <message>
        <source>Detail View</source>
        <translation>Detaljan prikaz</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Otvori</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Sačuvaj</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Sve datoteke (*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Sve datoteke (*.*)</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>Fascikla:</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>Fascikle</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nova fascikla</translation>
    </message>
    <message>
        <source>&amp;Choose</source>
        <translation>&amp;Izaberi</translation>
    </message>
    <message>
        <source>Recent Places</source>
        <translation>Skorašnja mjesta</translation>
    </message>
    <message>
        <source>Go back</source>
        <translation>Idi nazad</translation>
    </message>
    <message>
        <source>Go forward</source>
        <translation>Idi naprijed</translation>
    </message>
    <message>
        <source>Go to the parent directory</source>
        <translation>Idi u nadređenu fasciklu</translation>
    </message>
    <message>
        <source>Create a New Folder</source>
        <translation>Napravi novu fasciklu</translation>
    </message>
    <message>
        <source>Change to list view mode</source>
        <translation>Prikaži kao listu</translation>
    </message>
    <message>
        <source>Change to detail view mode</source>
        <translation>Prikaži s detaljima</translation>
    </message>
    <message>
        <source>Sidebar</source>
        <translation>Bočna traka</translation>
    </message>
    <message>
        <source>List of places and bookmarks</source>
        <translation>Spisak mjesta i zabilješki</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Datoteke</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Otvori</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Sačuvaj kao</translation>
    </message>
    <message>
        <source>Find Directory</source>
        <translation>Pronađi fasciklu</translation>
    </message>
    <message>
        <source>Show &amp;hidden files</source>
        <translation>Prikaži &amp;skrivene datoteke</translation>
    </message>
    <message>
        <source>&amp;Rename</source>
        <translation>&amp;Preimenuj</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Obriši</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>&amp;Nova fascikla</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Obriši</translation>
    </message>
    <message>
        <source>Are you sure you want to delete '%1'?</source>
        <translation>Da li ste sigurni da želite obrisati '%1'?</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datoteka</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>Fascikla</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Fascikla</translation>
    </message>
    <message>
        <source>Alias</source>
        <translation>Prečica</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Prečica</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Nepoznato</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Disk</translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>Name</source>
        <translation>Naziv</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Veličina</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Vrsta</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Vrsta</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Datum izmjene</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>Moj računar</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Računar</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Application update</source>
        <translation>Ažuriranje aplikacije</translation>
    </message>
</context>
</TS>
