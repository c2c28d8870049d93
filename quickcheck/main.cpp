/*
 * Hands the command line to the checker, which never returns.
 */
#include "quickcheck/quick_checker.hpp"

int main(int argc, char** argv) { quickcheck::run(argc, argv); }
