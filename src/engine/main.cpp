/*
 * Hands the process's arguments to engineMain and returns its result.
 */
#include "engine/EngineMain.h"

int main(int argc, char** argv) {
    return vorn::engine::engineMain(argc, argv);
}
