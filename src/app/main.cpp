#include "app/ApplicationMain.h"

int main(int argc, char** argv) {
    return vorn::app::applicationMain(argc, argv);
}
