// Process entry: no options, no environment settings of our own.
#include "app/application.hpp"
#include "core/pages/page_table.hpp"

int main() {
  return quellmar::app::run(quellmar::pages::builtin_pages());
}
