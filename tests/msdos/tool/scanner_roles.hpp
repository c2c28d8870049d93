// What the test tool does when the scheduler runs it as its scanner (copied
// as F-PROT.EXE), by the words it is given:
//   RESIDENT=n  stays resident with return code n, keeping only its PSP
//   MEMORY=NAME NAME.MEM: the memory a scanner gets (its PSP to the top of
//               memory, the largest free block) and what its starter keeps
//               (the starter's own block, and every block the starter owns)
//   TAIL=NAME   NAME.TAL: the command tail as a scanner reads it by its count
//               byte (PSP:80h), every byte the count covers
#pragma once

#include <string>
#include <vector>

namespace dostest {

// False when the words ask for no role of a scanner.
bool act_as_scanner(const std::vector<std::string>& words);

}  // namespace dostest
