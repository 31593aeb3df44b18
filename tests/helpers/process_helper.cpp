// A second process for the process tests.
//   process_helper lock NAME         exit 0 when the single-instance lock was
//                                    taken, 1 when refused; prints "held" and
//                                    keeps it until stdin closes
//   process_helper record FILE ARGS  appends its working folder and ARGS to FILE
//   process_helper relaunch FILE ARGS   records, then relaunches itself once
//                                    (the relaunched run only records)
//   process_helper restart FILE ARGS    records, then restarts itself once
//                                    through ./start_process (delayed)
//   process_helper quit FILE CODE    quits at once with CODE; a quit-signal
//                                    slot records first
//   process_helper exit CODE         exits with CODE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kesa/system/process_launch.h"
#include "kesa/system/quit.h"
#include "kesa/system/single_instance.h"

namespace {

// One record: the number of texts, then each text as its length, a line
// feed, its bytes and a line feed, so that any byte may appear in them.
void append_record(const std::string& file, const std::vector<std::string>& texts)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << texts.size() << '\n';
    for (const std::string& t : texts)
        out << t.size() << '\n' << t << '\n';
}

std::vector<std::string> record_of(int argc, char** argv)
{
    char cwd[4096] = {};
    std::vector<std::string> texts{::getcwd(cwd, sizeof cwd) ? cwd : ""};
    for (int i = 3; i < argc; ++i)
        texts.emplace_back(argv[i]);
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    if (command == "lock") {
        if (!kesa::system::single_instance_lock(argv[2])) {
            std::cout << "refused" << std::endl;
            return 1;
        }
        std::cout << "held" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (command == "record") {
        append_record(argv[2], record_of(argc, argv));
        return 0;
    }
    if (command == "relaunch" || command == "restart") {
        struct stat st {};
        const bool first_run = ::stat(argv[2], &st) != 0;
        append_record(argv[2], record_of(argc, argv));
        if (!first_run)
            return 0;
        if (command == "relaunch")
            kesa::system::relaunch_process(false);
        else
            kesa::system::restart_through_launcher("");
        return 3; // only a failed relaunch comes back
    }
    if (command == "quit" && argc == 4) {
        const std::string file = argv[2];
        auto token = kesa::system::quit_signal().connect([file] { append_record(file, {"quit slot"}); });
        kesa::system::quit_application(std::atoi(argv[3]), false);
        return 99; // never reached
    }
    if (command == "exit")
        return std::atoi(argv[2]);
    return 2;
}
