/*
 * Passes the command line to the run, which ends the process itself.
 */
#include "cadensav/run_driver.hpp"

int main(int argc, char** argv) { cadensav::run(argc, argv); }
