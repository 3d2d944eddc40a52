/*
 * Hands the command line to daemonMain and exits with its result.
 */
#include "daemon/DaemonMain.h"

int main(int argc, char** argv) {
    return vorn::daemon::daemonMain(argc, argv);
}
