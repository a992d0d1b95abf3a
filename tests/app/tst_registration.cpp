// Every class a configuration may name must be in the class registry, registered by its
// module, and creatable from the registry without arguments: the object model makes
// configured objects with QMetaObject::newInstance() and nothing else.
#include "app/registration.h"
#include "core/object.h"

#include <QtTest>

#include <functional>

namespace {
struct Module
{
    const char *name;
    std::function<void()> registerObjects;
    QStringList classes;
};

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The modules and what each registers, in start-up order.
QList<Module> modules()
{
    return {
        { "Core", &Core::registerObjects,
          words("ObjectExplorer GenericWidget IODeviceForm MessageHandler CoreMessageHandler MessageLoggerForm "
                "MessagePopupForm KeyPadForm StockForm TildeProtocol KeyPad SystemTrayIcon TimerAt Timer Stock "
                "ToolsMenu HelpMenu HBoxLayout VBoxLayout TabWidget StackedWidget Splitter GenericPLC PiDisplay "
                "TextDisplayIP HIDKeyboard FileSystemWatcher Clock DigitalInput DigitalOutput DigitalOutputHEX "
                "Console TextDisplay FiscalDisplay NewLineProtocol") },
        { "Gui", &Gui::registerObjects, words("DigitalValueForm LayoutForm") },
        { "Petrol", &Petrol::registerObjects, words("KomKon PetrolForm T_Loger") },
        { "Network", &Network::registerObjects,
          words("TcpServer HtmlFormParser HttpServer UdpSocket TcpSocket PortSerial PortMUX CashableWebReader "
                "WebReader WebReaderForm TMobileSMS SMSGatewayForm BookingComCrawler HttpMessageServer PortLogger "
                "DeviceImitator FileUploader Updater SerialPort CorvalenSMS HilinkSMS AndroidSMS HRSFiscalService "
                "CRPSClient NBSClient PrinterPort") },
        { "SMTP", &SMTP::registerObjects, words("SmtpSender") },
        { "AccessControl", &AccessControl::registerObjects,
          words("AccessCenter AccessClient LocationForm AccessCenterForm AccessControlConfigForm AccessPoint "
                "AccessPointForm AccessControlMenu AccessControlAdministrationForm") },
        { "Multimedia", &Multimedia::registerObjects, words("SoundEffect") },
        { "Printer", &Printer::registerObjects,
          words("TicketPrinter TicketPrinterForm Datecs FP1000 FP700 FP550 FP600 FP700BiH DP55BiH Epson EpsonTMT81F "
                "FidelioImport MicrosImport DateTicketToolBar FiscalPrinterForm FiscalPrinterMenu QUORION CR21 "
                "QPrintFM Tremol TremolFP03 TremolFP05 TremolFP15 HCPBest FiscalWSS EFIThermalPrinter FLink") },
        { "Pos", &Pos::registerObjects, words("PosSync PosCore CollectionPickerForm PosSyncMenu") },
        { "Bluetooth", &Bluetooth::registerObjects, words("BluetoothSocket BluetoothServer") },
        { "Crypto", &Crypto::registerObjects, words("OpenSSLCipher") },
        { "RFID", &RFID::registerObjects,
          words("CardReader CardReaderHEX CardReaderEMI UHFProtocol UHFReader PN532Reader CheckpointServer") },
        { "Selector", &Selector::registerObjects, words("GraphicsSelector") },
        { "EFI", &EFI::registerObjects, words("RSFiscalizer CorvalenFiscalizer EFIClient") },
    };
}

// Registered by the application itself, after the modules.
QStringList applicationClasses()
{
    return words("WebChannelServer WebSocket WebSocketServer TableAdministrationForm TableAdministrationMenu SQLForm "
                 "TableJSON FuelLogger ValueLogger PowerLogger ResourceBrowser MainWindow CardReaderForm RetailMenu "
                 "IODeviceMonitorForm Tariff CardReaderHEX CardReaderEMI PointOfSale Retail ItemPickerForm "
                 "ItemSimpleSearchForm TrackAndTrace");
}

// Classes of the SMS, web-crawling, hotel-import, parcel-tracking and remote fiscal print
// services: this system does not have them (the README says so).
QStringList notInThisSystem()
{
    return words("HtmlFormParser CashableWebReader WebReaderForm TMobileSMS SMSGatewayForm BookingComCrawler "
                 "FileUploader CorvalenSMS HilinkSMS AndroidSMS HRSFiscalService CRPSClient NBSClient FidelioImport "
                 "MicrosImport FiscalWSS TrackAndTrace");
}


QStringList unregistered(const QStringList &names)
{
    QStringList missing;
    for (const QString &name : names) {
        if (!Object::metaObjectMap.contains(name) && !notInThisSystem().contains(name))
            missing << name;
    }
    return missing;
}
} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void modulesRegisterTheirClasses_data()
    {
        QTest::addColumn<int>("index");
        const QList<Module> all = modules();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }

    void modulesRegisterTheirClasses()
    {
        QFETCH(int, index);
        const Module module = modules().at(index);
        Object::metaObjectMap.clear();
        module.registerObjects();
        const QStringList missing = unregistered(module.classes);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not registered: ") + missing.join(QLatin1Char(' '))));
    }

    void theApplicationRegistersTheRest()
    {
        Object::metaObjectMap.clear();
        Registration::registerAll();
        const QStringList missing = unregistered(applicationClasses());
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not registered: ") + missing.join(QLatin1Char(' '))));
    }

    // A registered class the object model cannot make is a configuration that silently
    // builds nothing. The card readers' base is registered only so that a lookup by its
    // name finds every reader; configurations make its subclasses.
    void everyRegisteredClassIsCreatableByName()
    {
        Object::metaObjectMap.clear();
        Registration::registerAll();
        QStringList notCreatable;
        for (auto it = Object::metaObjectMap.cbegin(); it != Object::metaObjectMap.cend(); ++it) {
            if (it.key() == QLatin1String("CardReader"))
                continue;
            const QByteArray signature = QByteArray(it.value()->className()) + "()";
            if (it.value()->indexOfConstructor(signature.constData()) < 0)
                notCreatable << it.key();
        }
        QVERIFY2(notCreatable.isEmpty(), qPrintable(QStringLiteral("no invokable constructor without arguments: ")
                                                    + notCreatable.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
