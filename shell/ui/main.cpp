#include "shell/ui/TaleloomApp.h"

int main(int argc, char** argv) {
    return shell::RunTaleloom(argc, argv);
}
