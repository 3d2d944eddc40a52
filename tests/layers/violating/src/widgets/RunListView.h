#pragma once

// #include "core/model/Script.h" in a comment is no include.
#include "core/util/Result.h"
#include "widgets/KQSplitView.h"
#include <QWidget>
#   include <logs/RunLogReader.h>
#include "app/AppShell.h"
