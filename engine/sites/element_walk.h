#pragma once

#include <libxml/tree.h>

#include "engine/sites/html_document.h"

namespace cuijian::sites {

/// Calls enter(element) for every element under `root` (not `root` itself) in document order,
/// and leave(element) once its children are done. Iterative: deep pages cannot exhaust the
/// stack. Nothing when `root` is null.
template <typename Enter, typename Leave>
void WalkElements(HtmlNode* root, Enter enter, Leave leave) {
  if (root == nullptr) return;
  xmlNode* node = root->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      enter(node);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
      leave(node);
    }
    while (node->next == nullptr) {
      node = node->parent;
      if (node == nullptr || node == root) return;
      leave(node);
    }
    node = node->next;
  }
}

}  // namespace cuijian::sites
