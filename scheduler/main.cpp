/*
 * Hands the command line to run, which never returns, so main chooses no exit code itself.
 */
#include "scheduler/run_driver.hpp"

int main(int argc, char** argv) { scheduler::run(argc, argv); }
