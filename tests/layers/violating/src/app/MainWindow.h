#pragma once

// #include "editor/ScriptsTableView.h" in a comment is no include.
#include "app/AppShell.h"
#include "widgets/KQSplitView.h"
#include "editor/ScriptsTableView.h"
#  include <logs/LogDataSource.h>
#include "core/util/Result.h"
