#include "fprot/settings.hpp"

namespace fprot {

std::string database_path(const std::string& database) { return database.empty() ? "/var/lib/clamav" : database; }

}  // namespace fprot
