/*
 * Passes the command line to fprot::run and sets no errorlevel itself.
 */
#include "fprot/scan.hpp"

int main(int argc, char** argv) { fprot::run(argc, argv); }
