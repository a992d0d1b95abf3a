#pragma once

// Each module's list of the classes a configuration may create by name. `registerAll` runs
// them in the fixed order of start-up; a class registered twice keeps one entry. A module
// that changes the schema outside the migration versions adds its start-up schema steps
// in its `addSchemaSteps`, which `Registration::addSchemaSteps` runs in the stated order.
namespace Core {
void registerObjects();
/// The steps of the database layer itself.
void addSchemaSteps();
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
/// The columns the presence documents need and the base schema lacks.
void addSchemaSteps();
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
/// The steps of the catalogue, the partners, the documents and reports, and the sales
/// point, in that order.
void addSchemaSteps();
}
namespace RFID {
void registerObjects();
}
namespace EFI {
void registerObjects();
}

namespace Registration {
void registerAll();
/// The modules' additions to the schema (the start-up schema steps), run at start once
/// the database is open and before the record layer reads its columns.
void prepareDatabase();
/// Adds every module's start-up schema steps to the registry (`SchemaSteps`) in the order
/// they run: the modules lowest layer first (`Core`, `Pos`, `AccessControl`), so that a
/// step may rely on what the modules below it changed, and each module's steps in the
/// order it adds them. Added again, a step keeps its place. The database's preparation
/// runs them; tests and benchmarks that make a database as the program does add them too.
void addSchemaSteps();
}
