#include "registration.h"

#include "app/mainwindow.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/coremessagehandler.h"
#include "core/filesystemwatcher.h"
#include "core/object.h"
#include "core/timer.h"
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
#include "io/net/tcpserver.h"
#include "io/net/tcpsocket.h"
#include "io/net/udpsocket.h"
#include "io/protocol/newlineprotocol.h"
#include "io/protocol/tildeprotocol.h"
#include "io/serialport.h"
#include "net/updater.h"
#include "selector/graphicsselector.h"

namespace {
template<typename... T>
void add()
{
    (Object::addMetaObject(&T::staticMetaObject), ...);
}
} // namespace

void Core::registerObjects()
{
    add<ObjectExplorer, GenericWidget, MessageHandler, CoreMessageHandler, MessageLoggerForm,
        MessagePopupForm, TildeProtocol, SystemTrayIcon, TimerAt,
        Timer, ToolsMenu, HelpMenu, HBoxLayout, VBoxLayout, TabWidget, StackedWidget, Splitter, FileSystemWatcher, Clock,
        Console, NewLineProtocol>();
}

void Gui::registerObjects()
{
    add<LayoutForm>();
}

void Network::registerObjects()
{
    add<TcpServer, UdpSocket, TcpSocket, Updater, SerialPort>();
}

void Selector::registerObjects()
{
    add<GraphicsSelector>();
}

void Registration::registerAll()
{
    Core::registerObjects();
    Gui::registerObjects();
    Network::registerObjects();
    Selector::registerObjects();
    add<ResourceBrowser, MainWindow>();
}
