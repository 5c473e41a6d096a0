#pragma once
// SQLite with the declarations of its session extension, which sqlite3.h gives only when asked for;
// Debian's SQLite is built with the extension and with the pre-update hook it needs. Include this before
// anything that includes sqlite3.h.
#ifndef SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_SESSION 1
#endif
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>
