// The Montenegrin catalogue the program installs at start-up: the texts it translates,
// per translation context, the table-specific labels of the database screens, and the
// texts it must leave as written.
#include "db/baza.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

namespace {

struct TranslationColumnLabel
{
    const char *table;
    const char *field;
    const char *montenegrin;
};

// Every column label of the generic table screens, as the user sees it. Where a source
// text is shared ("Name", "Code", "Subject"), the table's own entry decides.
const TranslationColumnLabel kTranslationColumnLabels[] = {
    { "subject_graph", "id", "ID" },
    { "subject_graph", "layer", "Sloj" },
    { "subject_graph", "parent_id", "Roditelj ID" },
    { "subject_graph", "parent", "Roditelj" },
    { "subject_graph", "child_id", "Dijete ID" },
    { "subject_graph", "child", "Dijete" },
    { "subject_graph", "name", "Naziv" },
    { "subject_graph", "weight", "Težina" },
    { "crud", "insert", "Dodaj" },
    { "crud", "update", "Izmijeni" },
    { "crud", "delete", "Obriši" },
    { "crud", "select", "Odaberi" },
    { "crud", "revert", "Odustani" },
    { "crud", "commit", "Potvr" },
    { "document", "type", "Vrsta" },
    { "document", "customer_id", "Kupac ID" },
    { "document", "supplier_id", "Dobavljač ID" },
    { "document", "description", "Opis" },
    { "document", "issue_date", "Datum Izdavanja" },
    { "document", "receipt_date", "Datum Prijema" },
    { "document", "due_date", "Datum Isteka" },
    { "document", "payment_date", "Datum Plaćanja" },
    { "document", "status", "Status" },
    { "document_item", "document_id", "Dokument ID" },
    { "document_item", "item_id", "Artikal ID" },
    { "document_item", "description", "Opis" },
    { "document_item", "quantity", "Količina" },
    { "document_item", "price", "Cijena" },
    { "document_item", "discount", "Popust" },
    { "fiscal_closure", "closure", "Broj Zaključenja" },
    { "fiscal_closure", "total", "Ukupno" },
    { "fiscal_closure", "closed_at", "Datum Zaključenja" },
    { "fiscal_closure", "started_at", "Datum od" },
    { "item", "collection_id", "Kolekcija" },
    { "item", "tax_id", "Porez ID" },
    { "item", "type", "Vrsta" },
    { "item", "name", "Naziv" },
    { "item", "measure", "Mjera" },
    { "item", "price", "Cijena" },
    { "language", "code", "Kod" },
    { "language", "name", "Jezik" },
    { "object", "class", "Klasa" },
    { "object", "name", "Naziv" },
    { "object", "config", "Konfiguracija" },
    { "object", "active", "Aktivan" },
    { "subject", "address", "Adresa" },
    { "subject", "code", "Šifra" },
    { "subject", "vat", "PDV" },
    { "subject", "type", "Vrsta" },
    { "subject", "name", "Subjekat" },
    { "subject", "status", "Status" },
    { "tax", "name", "Porez" },
    { "tax", "percent", "Procenat" },
    { "tax", "tax_group", "Poreska Grupa" },
    { "translation", "language_code", "kod" },
    { "translation", "context", "Kontekst" },
    { "translation", "text", "Tekst" },
    { "translation", "translation", "Prevod" },
    { "user", "name", "Korisnik" },
    { "user", "password", "Lozinka" },
    { "user", "username", "Korisničko Ime" },
    { "user", "email", "e-mail" },
    { "user", "visible", "Vidljiv" },
    { "user", "active", "Aktivan" },
    { "user", "flags", "Flags" },
    { "shift", "end", "Datum završetka" },
    { "shift", "start", "Datum Početka" },
    { "shift", "user_id", "Korisnik ID" },
    { "card", "vendor", "Izdavalac" },
    { "card", "subject", "Korisnik" },
    { "card", "vendor_id", "Izdavalac ID" },
    { "card", "subject_id", "Korisnik ID" },
    { "card", "type", "Vrsta" },
    { "card", "code", "Kod" },
    { "card", "name", "Naziv" },
    { "card", "pin", "PIN" },
    // The validity columns say what they hold: "until" is the end of the validity.
    { "card", "valid_until", "Važi do" },
    { "card", "valid_from", "Važi od" },
    { "card", "remote_id", "Udaljeni ID" },
    { "card", "version", "Verzija" },
};

const char *const kTranslationTableLabels[][2] = {
    { "access_record", "Kontrola Pristupa" },
    { "document", "Dokument" },
    { "document_item", "Stavke Dokumenta" },
    { "fiscal_closure", "Fiskalna Zaključenja" },
    { "item", "Artikli" },
    { "collection", "Vrste Artikala" },
    { "language", "Jezici" },
    { "object", "Objekti" },
    { "payment", "Plaćanja" },
    { "property", "Osobine" },
    { "script", "Skripte" },
    { "sequence", "Sekvence" },
    { "subject", "Subjekti" },
    { "tax", "Porezi" },
    { "translation", "Prevodi" },
    { "user", "Korisnici" },
    { "shift", "Smjena" },
    { "variable", "Promjenljive" },
    { "subject_graph", "Subjekti [Relacije]" },
    { "shift_history", "Smjena [Istorija]" },
    { "object_property", "Objekti [Osobine]" },
    { "item_translation", "Artikli [Prevod]" },
};

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_translator.load(QStringLiteral(":/translation/sr_ME.qm")));
        QVERIFY(!m_translator.isEmpty());
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("disambiguation");
        QTest::addColumn<QString>("expected");
        const QString admin = QStringLiteral("Administracija Baze Podataka");
        // The placeholder window titles of the database and access-control screens.
        for (const char *context :
             { "TableAdministrationForm", "RecordSelectForm", "RecordEditForm", "RecordPropertiesAdministrationForm",
               "TableGraphAdministrationForm", "LocationForm", "AccessCenterForm", "AccessControlConfigForm",
               "AccessControlAdmministrationForm", "PetrolForm", "FuelDisplayForm", "FuelDispenserForm",
               "KomKonForm" })
            QTest::addRow("%s title", context) << context << "Form" << "" << admin;
        QTest::newRow("tab general") << "TableAdministrationForm" << "General" << "" << "Opšte osobine";
        QTest::newRow("tab properties") << "TableAdministrationForm" << "Properties" << "" << "Podešavanja";
        QTest::newRow("tab graph") << "TableAdministrationForm" << "Graph" << "" << "Relacije";
        QTest::newRow("tab history") << "TableAdministrationForm" << "History" << "" << "Istorija";
        QTest::newRow("tab translation") << "TableAdministrationForm" << "Translation" << "" << "Prevod";
        QTest::newRow("history table found")
            << "TableAdministrationForm" << "%1: Detected history table %2" << ""
            << "%1: Detektovana tabela sa istorijom  - %2";
        QTest::newRow("delete record") << "RecordEditForm" << "Delete" << "" << "Obriši";
        QTest::newRow("property table missing") << "RecordPropertiesAdministrationForm"
                                                << "%1: table `%2` not found" << ""
                                                << "%1: tabela `%2` nije pronađena";
        QTest::newRow("card select") << "AccessControlAdministrationForm" << "Select" << "crud" << "Odaberi";
        QTest::newRow("card delete") << "AccessControlAdministrationForm" << "Delete" << "crud" << "Obriši";
        QTest::newRow("card update") << "AccessControlAdministrationForm" << "Update" << "crud" << "Izmijeni";
        QTest::newRow("card insert") << "AccessControlAdministrationForm" << "Insert" << "crud" << "Dodaj";
        QTest::newRow("job title") << "JobForm" << "Form" << "" << "Posao";

        // A table-specific entry first, the shared one when the table has none.
        QTest::newRow("name of a subject") << "Baza" << "Name" << "subject" << "Subjekat";
        QTest::newRow("name of a table without its own") << "Baza" << "Name" << "document" << "Naziv";
        QTest::newRow("code of a subject") << "Baza" << "Code" << "subject" << "Šifra";
        QTest::newRow("code of a table without its own") << "Baza" << "Code" << "card" << "Kod";
        QTest::newRow("subject of a card") << "Baza" << "Subject" << "card" << "Korisnik";
        QTest::newRow("subject table") << "Baza" << "Subject" << "" << "Subjekti";
        QTest::newRow("item type") << "Baza" << "Good" << "Item.Type" << "Roba";

        // Texts the catalogue has no entry for are shown as written.
        QTest::newRow("file ready") << "FileSystemWatcher" << "File ready %1" << "" << "File ready %1";
        QTest::newRow("no move folder") << "FileSystemWatcher" << "Move dir not set!" << ""
                                        << "Move dir not set!";
        QTest::newRow("user flags") << "Baza" << "Flags" << "user" << "Flags";
        QTest::newRow("select form box") << "RecordSelectForm" << "Tabela" << "" << "Tabela";
        QTest::newRow("refresh button") << "RecordEditForm" << "Osvježi" << "" << "Osvježi";
        QTest::newRow("delete question") << "RecordEditForm" << "Delete record?" << "" << "Delete record?";
        QTest::newRow("delete question text")
            << "RecordEditForm" << "Are you sure that you want to delete current record" << ""
            << "Da li ste sigurni da želite obrisati tekući zapis?";
        QTest::newRow("update action") << "Updater" << "Application update" << "" << "Ažuriranje aplikacije";
        // Qt ships no Serbian catalogue of its own: the program's carries the texts it shows.
        QTest::newRow("wizard next") << "QWizard" << "&Next >" << "" << "&Dalje >";
        QTest::newRow("wizard back") << "QWizard" << "< &Back" << "" << "< &Nazad";
        QTest::newRow("wizard finish") << "QWizard" << "&Finish" << "" << "&Završi";
        QTest::newRow("wizard cancel") << "QWizard" << "Cancel" << "" << "Odustani";
        QTest::newRow("button box ok") << "QPlatformTheme" << "OK" << "" << "U redu";
        QTest::newRow("button box cancel") << "QPlatformTheme" << "Cancel" << "" << "Odustani";
        QTest::newRow("message box yes") << "QPlatformTheme" << "&Yes" << "" << "&Da";
        QTest::newRow("message box details") << "QMessageBox" << "Show Details..." << "" << "Prikaži detalje...";
        QTest::newRow("file dialog name") << "QFileDialog" << "File &name:" << "" << "&Naziv datoteke:";
        QTest::newRow("file dialog open") << "QFileDialog" << "&Open" << "" << "&Otvori";
        QTest::newRow("field menu paste") << "QLineEdit" << "&Paste" << "" << "&Nalijepi";
        QTest::newRow("field menu select all") << "QLineEdit" << "Select All" << "" << "Označi sve";
        QTest::newRow("cancel") << "RecordEditForm" << "Cancel" << "" << "Cancel";
        QTest::newRow("graph label") << "TableGraphAdministrationForm" << "layer" << "" << "layer";
        QTest::newRow("delete in another form") << "AccessCenterForm" << "Delete" << "" << "Delete";
    }
    void texts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, disambiguation);
        QFETCH(QString, expected);
        const QByteArray c = context.toUtf8(), s = source.toUtf8(), d = disambiguation.toUtf8();
        QCOMPARE(QCoreApplication::translate(c.constData(), s.constData(), d.isEmpty() ? nullptr : d.constData()),
                 expected);
    }

    void columnLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        for (const TranslationColumnLabel &label : kTranslationColumnLabels)
            QTest::addRow("%s.%s", label.table, label.field)
                << label.table << label.field << QString::fromUtf8(label.montenegrin);
    }
    void columnLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(Baza::trFieldName(table, field), expected);
    }

    void tableLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        for (const auto &label : kTranslationTableLabels)
            QTest::newRow(label[0]) << label[0] << QString::fromUtf8(label[1]);
    }
    void tableLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QCOMPARE(Baza::trTableName(table), expected);
    }

private:
    QTranslator m_translator;
};

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
