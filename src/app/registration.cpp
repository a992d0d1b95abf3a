#include "registration.h"

#include "access/control/accesscenter.h"
#include "access/control/accesscenterform.h"
#include "access/control/accessclient.h"
#include "access/control/accesscontroladministrationform.h"
#include "access/control/accesscontrolconfigform.h"
#include "access/control/accesscontrolmenu.h"
#include "access/control/accesspoint.h"
#include "access/control/accesspointform.h"
#include "access/control/checkpointserver.h"
#include "access/control/documentsubjectcolumns.h"
#include "access/control/locationform.h"
#include "app/mainwindow.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/coremessagehandler.h"
#include "core/filesystemwatcher.h"
#include "core/object.h"
#include "core/timer.h"
#include "db/baza.h"
#include "db/itemstockkey.h"
#include "db/schemaindex.h"
#include "db/schemasteps.h"
#include "db/sequenceengine.h"
#include "db/tablejson.h"
#include "fiscal/drivers/camelw.h"
#include "fiscal/drivers/cr21.h"
#include "fiscal/drivers/customw.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/drivers/datecsw.h"
#include "fiscal/drivers/dp55bih.h"
#include "fiscal/drivers/epsontmt81f.h"
#include "fiscal/drivers/flink.h"
#include "fiscal/drivers/fp1000.h"
#include "fiscal/drivers/fp550.h"
#include "fiscal/drivers/fp600.h"
#include "fiscal/drivers/fp700.h"
#include "fiscal/drivers/fp700bih.h"
#include "fiscal/drivers/hcpbest.h"
#include "fiscal/drivers/qprintfm.h"
#include "fiscal/drivers/quorion.h"
#include "fiscal/drivers/stampac.h"
#include "fiscal/drivers/stampacfr.h"
#include "fiscal/drivers/tremol.h"
#include "fiscal/drivers/tremolfp03.h"
#include "fiscal/drivers/tremolfp05.h"
#include "fiscal/drivers/tremolfp15.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "fiscal/efi/eficlient.h"
#include "fiscal/efi/efithermalprinter.h"
#include "fiscal/efi/fiscalsignatureform.h"
#include "fiscal/efi/rsfiscalizer.h"
#include "fiscal/framework/datetickettoolbar.h"
#include "fiscal/framework/fiscalprinterform.h"
#include "fiscal/framework/fiscalprinterklenform.h"
#include "fiscal/framework/fiscalprintermenu.h"
#include "fiscal/framework/fiscalprintertaxform.h"
#include "fiscal/tickets/epson.h"
#include "fiscal/tickets/ticketprinter.h"
#include "fiscal/tickets/ticketprinterform.h"
#include "gui/admin/sqlform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/admin/tableadministrationmenu.h"
#include "gui/digitalvalueform.h"
#include "gui/genericwidget.h"
#include "gui/hboxlayout.h"
#include "gui/helpmenu.h"
#include "gui/layoutform.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "gui/objectexplorer.h"
#include "gui/splitter.h"
#include "gui/stackedwidget.h"
#include "gui/systemtrayicon.h"
#include "gui/tabwidget.h"
#include "gui/toolsmenu.h"
#include "gui/vboxlayout.h"
#include "io/bluetooth/bluetoothserver.h"
#include "io/bluetooth/bluetoothsocket.h"
#include "io/deviceimitator.h"
#include "io/devices/digitalinput.h"
#include "io/devices/digitaloutput.h"
#include "io/devices/digitaloutputhex.h"
#include "io/devices/genericplc.h"
#include "io/devices/hidkeyboard.h"
#include "io/devices/keypad.h"
#include "io/devices/pidisplay.h"
#include "io/devices/powerlogger.h"
#include "io/devices/soundeffect.h"
#include "io/devices/stock.h"
#include "io/devices/textdisplay.h"
#include "io/devices/textdisplayip.h"
#include "io/devices/valuelogger.h"
#include "io/net/httpmessageserver.h"
#include "io/net/httpserver.h"
#include "io/net/tcpserver.h"
#include "io/net/tcpsocket.h"
#include "io/net/udpsocket.h"
#include "io/portlogger.h"
#include "io/portmux.h"
#include "io/portserial.h"
#include "io/printerport.h"
#include "io/protocol/newlineprotocol.h"
#include "io/protocol/tildeprotocol.h"
#include "io/serialport.h"
#include "io/views/iodeviceform.h"
#include "io/views/iodevicemonitorform.h"
#include "io/views/keypadform.h"
#include "io/views/stockform.h"
#include "net/opensslcipher.h"
#include "net/smtpsender.h"
#include "net/updater.h"
#include "net/webchannelserver.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "petrol/fuellogger.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "petrol/views/petrolform.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/backoffice/storestocktotals.h"
#include "pos/display/fiscaldisplay.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itempickerform.h"
#include "pos/sales/itemsimplesearchform.h"
#include "pos/sales/parkingcontroller.h"
#include "pos/sales/retail.h"
#include "pos/sales/retailmenu.h"
#include "pos/sales/tariff.h"
#include "pos/sync/pointofsale.h"
#include "pos/sync/possync.h"
#include "pos/sync/possyncmenu.h"
#include "pos/sync/pushbatch.h"
#include "pos/sync/unsentbarcodes.h"
#include "selector/graphicsselector.h"
#include "trade/cards/cardreader.h"
#include "trade/cards/cardreaderemi.h"
#include "trade/cards/cardreaderform.h"
#include "trade/cards/cardreaderhex.h"
#include "trade/cards/pn532reader.h"
#include "trade/cards/uhfprotocol.h"
#include "trade/cards/uhfreader.h"
#include "trade/catalogue/collectionpickerform.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/document.h"
#include "trade/partners/localsubjects.h"
#include "trade/reports/periodsummodel.h"
#include "trade/reports/reportdesigner.h"
#include "trade/reports/reportengine.h"
#include "web/webreader.h"

namespace {
template<typename... T> void add()
{
    (Object::addMetaObject(&T::staticMetaObject), ...);
}
} // namespace

void Core::registerObjects()
{
    add<ObjectExplorer, GenericWidget, IODeviceForm, MessageHandler, CoreMessageHandler, MessageLoggerForm,
        MessagePopupForm, TildeProtocol, SystemTrayIcon, TimerAt, Timer, ToolsMenu, HelpMenu, HBoxLayout, VBoxLayout,
        TabWidget, StackedWidget, Splitter, FileSystemWatcher, Clock, Console, KeyPadForm, StockForm, KeyPad, Stock,
        GenericPLC, PiDisplay, TextDisplayIP, HIDKeyboard, DigitalInput, DigitalOutput, DigitalOutputHEX, TextDisplay,
        FiscalDisplay, NewLineProtocol>();
}

void Gui::registerObjects()
{
    add<DigitalValueForm, LayoutForm>();
}

void Petrol::registerObjects()
{
    add<KomKon, T_Loger, PetrolForm>();
}

void Network::registerObjects()
{
    add<TcpServer, HttpServer, UdpSocket, TcpSocket, PortSerial, PortMUX, WebReader, HttpMessageServer, PortLogger,
        DeviceImitator, Updater, SerialPort, PrinterPort>();
}

void Selector::registerObjects()
{
    add<GraphicsSelector>();
}

void AccessControl::registerObjects()
{
    add<AccessCenter, AccessPoint, AccessPointForm, AccessCenterForm, AccessControlConfigForm>();
    // The operator station and its site plan.
    add<AccessClient, LocationForm>();
    add<AccessControlAdministrationForm, AccessControlMenu>();
}

void Multimedia::registerObjects()
{
    add<SoundEffect>();
}

void Bluetooth::registerObjects()
{
    add<BluetoothSocket, BluetoothServer>();
}

void SMTP::registerObjects()
{
    add<SmtpSender>();
}

void Crypto::registerObjects()
{
    add<OpenSSLCipher>();
}

void Printer::registerObjects()
{
    add<TicketPrinter, TicketPrinterForm, Epson, EFIThermalPrinter>();
    // The fiscal printers' service windows and menu.
    add<FiscalPrinterForm, FiscalPrinterKlenForm, FiscalPrinterTaxForm, FiscalPrinterMenu, DateTicketToolBar>();
    // The Datecs family; Daisy is left out on purpose.
    add<Datecs, FP550, FP1000, FP700, FP700BiH, DP55BiH, FP600, DatecsW>();
    add<Tremol, TremolFP03, TremolFP05, TremolFP15>();
    add<QUORION, QPrintFM, CR21>();
    add<HCPBest>();
    add<EpsonTMT81F>();
    add<FLink>();
    // The older printers on legacy ports: the facade, its frame and the test windows.
    add<Stampac, StampacFr, CamelW, CustomW>();
}

void Pos::registerObjects()
{
    add<RetailMenu>();
    add<CollectionPickerForm, ReportEngine, ReportDesigner, PosCore, PosSync, PosSyncMenu, Retail>();
    add<FiscalClosureForm>();
    add<ItemPickerForm, ItemSimpleSearchForm, Tariff>();
    // The ticket desk of a car park's gates.
    add<ParkingController>();
}

void RFID::registerObjects()
{
    add<CardReader, CardReaderHEX, CardReaderEMI, UHFProtocol, UHFReader, PN532Reader>();
    // A checkpoint whose reader is a remote terminal.
    add<CheckpointServer>();
}

void EFI::registerObjects()
{
    // The fiscal printer menu opens the calculator by its class name.
    add<CorvalenFiscalizer, EFIClient, FiscalSignatureForm, RSFiscalizer>();
}

void Core::addSchemaSteps()
{
    // Stock entries a sale books without an id are given one by the database.
    SchemaSteps::add(QStringLiteral("item_stock key"), &ItemStockKey::ensure);
    SchemaSteps::add(QStringLiteral("sequence InnoDB"), &SequenceEngine::ensure);
}

void Pos::addSchemaSteps()
{
    // Two registers on one database must not store one fiscal article number twice.
    SchemaSteps::add(QStringLiteral("item fiscal_id unique"), &ItemModel::ensureUniqueFiscalIds);
    // The push after every sale looks for the closed documents not yet sent. SQLite's
    // planner, without statistics, would take an index on the status alone and read every
    // document; a partial index over the few unsent ones it takes at once.
    SchemaSteps::add(QStringLiteral("document__unsent"),
                     SchemaIndex(QStringLiteral("document__unsent"), QStringLiteral("document"),
                                 QStringLiteral("(id) WHERE remote_id IS NULL"), QStringLiteral("(remote_id)"))
                         .step());
    // The engine loads the open documents when it starts.
    SchemaSteps::add(QStringLiteral("document__open"),
                     SchemaIndex(QStringLiteral("document__open"), QStringLiteral("document"),
                                 QStringLiteral("(id) WHERE status = 'open'"), QStringLiteral("(status)"))
                         .step());
    // The item card reads one item's lines of a period, narrowed to the period's documents.
    SchemaSteps::add(QStringLiteral("document_item__item_document"),
                     SchemaIndex(QStringLiteral("document_item__item_document"), QStringLiteral("document_item"),
                                 QStringLiteral("(item_id, document_id)"), QStringLiteral("(item_id, document_id)"))
                         .step());
    // The document browser lists the types with a DISTINCT over the schema's type index.
    SchemaSteps::add(QStringLiteral("document__type statistics"), [](const QSqlDatabase &db) {
        return SchemaIndex(QStringLiteral("document__type"), QStringLiteral("document"), QString(), QString())
            .ensureStatistics(db, 10000);
    });
    SchemaSteps::add(QStringLiteral("period indexes"), &PeriodSumModel::makePeriodIndexes);
    SchemaSteps::add(QStringLiteral("store stock totals"), &StoreStockTotals::ensure);
    // Partners a till saves while no back office takes them are marked as its own.
    SchemaSteps::add(QStringLiteral("subject local_only"), &LocalSubjects::ensureColumn);
    // Documents the back office holds without their fiscal number are sent again once numbered.
    SchemaSteps::add(QStringLiteral("document_resend"), &PushBatch::ensureMarkerTable);
    // Barcodes a till saves while no back office takes them are marked to be sent later.
    SchemaSteps::add(QStringLiteral("item_barcode_unsent"), &UnsentBarcodes::ensureTable);
    // Where the sales, the stock, the partners' own rows and the fiscal periods name a
    // partner: a partner moved to the server's id takes them along.
    for (const char *column : { "customer_id", "guarantor_id", "company_id", "supplier_id", "location_id" })
        SchemaSteps::addSubjectColumn(QStringLiteral("document"), QLatin1String(column));
    SchemaSteps::addSubjectColumn(QStringLiteral("payment"), QStringLiteral("guarantor_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("card"), QStringLiteral("subject_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("card"), QStringLiteral("vendor_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("address"), QStringLiteral("subject_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("bank"), QStringLiteral("subject_id"), true);
    SchemaSteps::addSubjectColumn(QStringLiteral("payment_terminal"), QStringLiteral("subject_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("item_stock"), QStringLiteral("subject_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("item_stock"), QStringLiteral("location_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("item_log"), QStringLiteral("source_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("item_log"), QStringLiteral("destination_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("subject_graph"), QStringLiteral("parent_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("subject_graph"), QStringLiteral("child_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("subject_property"), QStringLiteral("subject_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("fiscal_closure"), QStringLiteral("company_id"));
    SchemaSteps::addSubjectColumn(QStringLiteral("fiscal_closure"), QStringLiteral("supplier_id"));
    // Not `store_stock_total`: the triggers on the documents move its totals with them.
}

void AccessControl::addSchemaSteps()
{
    // The presence documents keep their driver, vehicle and trailer in columns of their own.
    SchemaSteps::add(QStringLiteral("document subject columns"), &DocumentSubjectColumns::ensure);
    for (const char *column : { "driver_id", "vehicle_id", "trailer_id" })
        SchemaSteps::addSubjectColumn(QStringLiteral("document"), QLatin1String(column));
    // The access records name the person, the checkpoint, the areas and the guard.
    for (const char *column : { "subject_id", "checkpoint_id", "enter_area_id", "leave_area_id", "user_id" })
        SchemaSteps::addSubjectColumn(QStringLiteral("access"), QLatin1String(column));
}

void Registration::addSchemaSteps()
{
    // The one place that states the order of the steps: the modules lowest layer first.
    Core::addSchemaSteps();
    Pos::addSchemaSteps();
    AccessControl::addSchemaSteps();
    // A sale that finds no counter for its year reads the highest number and code stored
    // by indexes that MariaDB holds over virtual columns of the documents. After the steps
    // that add columns to them: once a virtual column is indexed, MariaDB adds a column
    // only by rebuilding the table.
    SchemaSteps::add(QStringLiteral("document numbering indexes"), &Document::ensureNumberingIndexes);
}

void Registration::prepareDatabase()
{
    addSchemaSteps();
    SchemaSteps::runAll(Baza::instance()->threadConnection());
}

void Registration::registerAll()
{
    Core::registerObjects();
    Gui::registerObjects();
    Petrol::registerObjects();
    Network::registerObjects();
    SMTP::registerObjects();
    AccessControl::registerObjects();
    Multimedia::registerObjects();
    add<WebChannelServer, WebSocket, WebSocketServer>();
    Printer::registerObjects();
    Pos::registerObjects();
    Bluetooth::registerObjects();
    Crypto::registerObjects();
    add<TableAdministrationForm, TableAdministrationMenu, SQLForm, TableJSON, ValueLogger, PowerLogger, FuelLogger>();
    RFID::registerObjects();
    Selector::registerObjects();
    EFI::registerObjects();
    add<ResourceBrowser, MainWindow, CardReaderForm, IODeviceMonitorForm, CardReaderHEX, CardReaderEMI>();
    // The sales point's back-office menu belongs to the application, not to a module.
    add<PointOfSale>();
}
