/*
 * Starts the editor and returns runEditor's result as the exit code.
 */
#include "ui/app.h"

int main(int argc, char** argv) {
    return tzo::ui::runEditor(argc, argv);
}
