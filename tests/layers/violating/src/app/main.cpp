#include "logs/LogDataSource.h"
