// The component layer's process-wide state and its start and end.
//
// StartComponentsUnit makes, once per process: the list of open database
// data (zor_database_data_list.h) with the MEMORY and TEMP databases in it,
// and the session list with the session "Default" (zor_session_list.h).
// EngineInit calls it; any use of the state before that starts it too.
// FinishComponentsUnit frees the session list (every session closes its
// databases), then every database data still open, the MEMORY and TEMP
// databases with their tables, and the list: a program calls it at its end,
// and tests call it to begin again from nothing.
//
// The design-mode flag is the process's answer to "are components being
// laid out in a designer rather than run": false from start-up on, and this
// program never sets it. Data sets copy it into their cursors (unless told
// to ignore it), where it lets a table be deleted while others have it open.
//
// Thread-safe: starting and finishing are serialised; finishing while
// another thread still uses a database is the caller's fault.
#pragma once

namespace zor {

class TZORDatabaseDataList;

void StartComponentsUnit();
void FinishComponentsUnit();

// The process's list of open database data; starts the unit when needed.
// (The session list is reached through SessionList(),
// zor_session_component.h.)
TZORDatabaseDataList& DatabaseDataList();

// The process-wide design-mode flag (false after StartComponentsUnit).
bool ComponentsDesignMode();
void SetComponentsDesignMode(bool value);

}  // namespace zor
