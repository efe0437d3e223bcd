/*
 * Places relative file paths under the configured data directory.
 */
#include "app/delivery/web/general/general.hpp"

namespace general {

std::string DataPath(const config::Config& cfg, std::string_view relative) {
  if (cfg.App.DataDir.empty()) return std::string(relative);
  // With DataDir "/srv", "./a/b" gives "/srv/a/b", not "/srv/./a/b".
  if (relative.starts_with("./")) relative.remove_prefix(2);
  std::string path = cfg.App.DataDir;
  if (!path.ends_with('/')) path += '/';
  return path.append(relative);
}

}  // namespace general
