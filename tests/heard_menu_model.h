// A menu-bar model that records what the toolkit side tells it: each
// highlighted item as "id@index", and "closed".
#pragma once

#include <string>
#include <vector>

#include "ui/qor_menumodel.h"

class HeardModel : public QorMenuModel {
 public:
  using QorMenuModel::QorMenuModel;
  void menuItemHighlighted(int id, int index) override { heard.push_back(std::to_string(id) + "@" + std::to_string(index)); }
  void menuClosed() override { heard.push_back("closed"); }
  std::vector<std::string> heard;
};
