#include "app/subsystem_wiring.h"

#include "app/message_table_assembly.h"
#include "core/message_table.h"

namespace qv {

void ConnectSubsystems() {
    InstallMessageTable(AssembledMessageTable());
}

} // namespace qv
