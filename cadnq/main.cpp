/*
 * Hands the command line to run, which does not return.
 */
#include "cadnq/quick_checker.hpp"

int main(int argc, char** argv) { cadnq::run(argc, argv); }
