/*
 * Turns the parsed command line into one action and an exit status: help and version go to `out`
 * with status 0, a usage error goes to `err` with status 2, and the two source commands act on the
 * user's rule folder without downloading. Only kRun reaches the download, which runs with a stop
 * flag that the signal handling can set.
 */
#include "cli/cli_main.h"

#include "cli/cli_args.h"
#include "cli/printed_line.h"
#include "cli/run_download.h"
#include "cli/source_commands.h"
#include "cli/stop_signals.h"
#include "engine/sites/site_rule_file.h"

namespace cuijian {

int CliMain(const std::vector<std::string_view>& args, std::ostream& out, bool out_is_terminal,
            std::ostream& err) {
  const ParsedCli parsed = ParseCliArgs(args);
  switch (parsed.command) {
    case CliCommand::kHelp:
      out << CliUsage() << std::flush;
      return 0;
    case CliCommand::kVersion:
      out << CliVersion() << std::flush;
      return 0;
    case CliCommand::kUsageError:
      // The mistake may quote an argument: it is cleaned and cut like every diagnostic.
      PrintLine(err, {"cuijian-cli: " + Shortened(parsed.error)});
      err << CliUsage() << std::flush;
      return 2;
    case CliCommand::kImportSources:
      return ImportSources(*parsed.options.import_sources, sites::UserRuleFolder(), out, err);
    case CliCommand::kListSources:
      return ListSources(sites::UserRuleFolder(), out, err);
    case CliCommand::kRun:
      break;
  }
  // The stop flag is shared: StopOnSignals is given it by reference and RunDownload by pointer.
  JobStop stop;
  StopOnSignals signals(stop, out_is_terminal);
  const int status = RunDownload(parsed.options, out, out_is_terminal, err, &stop);
  signals.JobEnded();
  // A nonzero status from the signal handling replaces the download's own status, so an
  // interrupted run reports the signal instead of how the download ended.
  return signals.exit_status() != 0 ? signals.exit_status() : status;
}

}  // namespace cuijian
