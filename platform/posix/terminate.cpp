// What ends a program that meets an exception nobody catches (here only a
// failed allocation can be one): abort(), whose signal handler puts the
// console back. It takes the place of the runtime's verbose handler, which
// would bring the whole C++ name demangler into every program file, and the
// self-check reads and hashes every byte of the file at every start.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
