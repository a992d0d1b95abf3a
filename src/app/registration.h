#pragma once

// Each module's list of the classes a configuration may create by name. `registerAll` runs
// them in the fixed order of start-up; a class registered twice keeps one entry.
namespace Core {
void registerObjects();
}
namespace Gui {
void registerObjects();
}
namespace Petrol {
void registerObjects();
}
namespace Network {
void registerObjects();
}

namespace Selector {
void registerObjects();
}

namespace Multimedia {
void registerObjects();
}
namespace Bluetooth {
void registerObjects();
}
namespace AccessControl {
void registerObjects();
/// Adds what the module needs of the database and the base schema lacks.
void prepareDatabase();
}
namespace SMTP {
void registerObjects();
}
namespace Crypto {
void registerObjects();
}
namespace Printer {
void registerObjects();
}
namespace Pos {
void registerObjects();
}
namespace RFID {
void registerObjects();
}
namespace EFI {
void registerObjects();
}

namespace Registration {
void registerAll();
/// The modules' additions to the schema, run at start once the database is open and
/// before the record layer reads its columns; ends with the start-up schema steps.
void prepareDatabase();
/// Adds the program's start-up schema steps to the registry (`SchemaSteps`); the
/// database's preparation runs them, and tests and benchmarks that make a database as
/// the program does add them too.
void addSchemaSteps();
}
