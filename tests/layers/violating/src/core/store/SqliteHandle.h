#pragma once

// #include <sqlite3.h> in a comment doesn't count.
#include <QString>
#include <sqlite3.h>
