// The Debian package that `./dev package` writes, made by cpack from this build: its control
// fields, every file it holds, stripped programs, lintian's verdict, its install scripts, and the
// cable tester unpacked from it running on the simulated bench. As root, dpkg installs it into
// a scratch root (never into the machine's own): operators of the group change the test
// definitions, a later package upgrades it, and remove and purge follow; an upgrade from the
// older package that kept the definitions in the program folder, and the way back to it; a
// configure stopped half-way and an upgrade that fails to unpack; and a member of the
// operators' group who plants links and FIFOs in their folder for the scripts to write through.

#include "Execute.h"
#include "InstalledRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

// Failures show files by their text, not byte by byte.
void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << ::testing::PrintToString(bytes.toStdString());
}

void PrintTo(const QString& text, std::ostream* out) {
    *out << ::testing::PrintToString(text.toStdString());
}

namespace {

namespace fs = std::filesystem;

std::string Str(const QString& s) {
    return s.toStdString();
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Every regular file of a folder with its bytes; no link is followed, no FIFO opened.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        struct stat st {};
        const QString path = folder + "/" + name;
        if (::lstat(path.toLocal8Bit(), &st) == 0 && S_ISREG(st.st_mode))
            files[name] = Contents(path);
    }
    return files;
}

// The names of a snapshot, to see at a glance which file is missing or too many.
std::string Names(const QMap<QString, QByteArray>& files) {
    return Str(QStringList(files.keys()).join(", "));
}

// The package names of a relationship field ("a (>= 1), b | c"), without versions.
QSet<QString> PackageNames(const QString& field) {
    QSet<QString> names;
    for (const QString& alternative : field.split(QRegularExpression("[,|]"))) {
        QString name = alternative.trimmed();
        name = name.left(name.indexOf('(')).trimmed();
        name = name.left(name.indexOf(':'));
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// What `./dev` installs to build and test: none of it may be needed to run the programs.
QSet<QString> BuildPackages() {
    QString dev = QString::fromUtf8(Contents(QString(SOURCE_DIR) + "/dev"));
    const auto list = QRegularExpression(R"(\npackages=\(([^)]*)\))").match(dev);
    QSet<QString> names;
    for (const QString& line : list.captured(1).split('\n'))
        for (const QString& name : line.left(line.indexOf('#')).split(' ', Qt::SkipEmptyParts))
            names << name;
    return names;
}

// The section names of a 64-bit little-endian ELF file; empty when it is none.
QStringList SectionNames(const QString& path) {
    const QByteArray elf = Contents(path);
    const auto at = [&elf](quint64 offset, int size) -> quint64 {
        if (offset + size > quint64(elf.size())) return 0;
        quint64 value = 0;
        std::memcpy(&value, elf.constData() + offset, size);
        return qFromLittleEndian(value);
    };
    if (!elf.startsWith("\177ELF") || elf.size() < 64 || elf[4] != 2 || elf[5] != 1) return {};
    const quint64 table = at(0x28, 8);
    const quint64 entrySize = at(0x3A, 2), count = at(0x3C, 2), namesIndex = at(0x3E, 2);
    if (namesIndex >= count || table + count * entrySize > quint64(elf.size())) return {};
    const quint64 names = at(table + namesIndex * entrySize + 0x18, 8);
    QStringList sections;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 name = names + at(table + i * entrySize, 4);
        if (name >= quint64(elf.size())) return {};
        sections << QString::fromLatin1(elf.constData() + name);
    }
    return sections;
}

// What the install lays out for the prefix /usr and the package adds, as paths in the package.
QSet<QString> ExpectedFiles() {
    QSet<QString> files = {
        "etc/calbrix/CertifTitle.txt",
        "lib/udev/rules.d/60-calbrix.rules",
        "usr/bin/calbrix",
        "usr/bin/relmora",
        "usr/lib/calbrix/calbrix",
        "usr/lib/calbrix/CertifTitle.txt",
        "usr/lib/calbrix/Tests",
        "usr/share/applications/calbrix.desktop",
        "usr/share/applications/relmora.desktop",
        "usr/share/doc/calbrix/copyright",
        "usr/share/doc/calbrix/changelog.gz",
        "usr/share/doc/calbrix/README.Debian",
        "usr/share/man/man1/calbrix.1.gz",
        "usr/share/man/man1/relmora.1.gz",
        "usr/share/lintian/overrides/calbrix",
    };
    for (const char* size : {"48x48", "64x64", "128x128"})
        files << QString("usr/share/icons/hicolor/%1/apps/calbrix.png").arg(size);
    for (const QString& name : FilesIn(QString(SOURCE_DIR) + "/Tests"))
        files << "usr/share/calbrix/Tests/" + name;
    for (const QString& name : FilesIn(QString(SOURCE_DIR) + "/Help"))
        files << "usr/lib/calbrix/Help/" + name;
    return files;
}

// The version the build worked out for the package.
QString BuiltVersion() {
    return QString::fromUtf8(Contents(BUILD_DIR "/packaging/package-version")).trimmed();
}

// One package for all the tests of a program: cpack takes seconds, and the build is the same.
struct BuiltPackage {
    std::string skip, failure;
    std::unique_ptr<QTemporaryDir> dir;
    QString deb, root, control, version;

    BuiltPackage() {
        if (QStandardPaths::findExecutable("dpkg-deb").isEmpty()) {
            skip = "dpkg-deb is missing (Debian's package dpkg): no Debian package here";
            return;
        }
        dir = std::make_unique<QTemporaryDir>();
        const QString out = dir->filePath("out");
        const Ran arch = Execute("dpkg", {"--print-architecture"});
        const Ran cpack =
            Execute(CPACK_PROGRAM, {"--config", BUILD_DIR "/CPackConfig.cmake", "-B", out});
        if (cpack.exitCode != 0) {
            failure = "cpack failed:\n" + Str(cpack.output);
            return;
        }
        version = BuiltVersion();
        // The file is named after the version.
        deb = out + "/calbrix_" + version + "_" + arch.output.trimmed() + ".deb";
        root = dir->filePath("root");
        control = dir->filePath("control");
        const std::pair<const char*, QString> unpacks[] = {{"-x", root}, {"-e", control}};
        for (const auto& [option, folder] : unpacks) {
            const Ran unpack = Execute("dpkg-deb", {option, deb, folder});
            if (unpack.exitCode != 0) {
                failure = "dpkg-deb " + std::string(option) + " " + Str(deb) + " failed:\n" +
                          Str(unpack.output);
                return;
            }
        }
    }
};

BuiltPackage& ThePackage() {
    static BuiltPackage package;
    return package;
}

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ThePackage().skip.empty()) GTEST_SKIP() << ThePackage().skip;
        ASSERT_EQ(ThePackage().failure, "");
    }

    static QString Field(const char* name) {
        return Execute("dpkg-deb", {"-f", deb_(), name}).output.simplified();
    }

    static const QString& deb_() { return ThePackage().deb; }
    static const QString& root_() { return ThePackage().root; }
    static const QString& control_() { return ThePackage().control; }
};

TEST_F(Package, NamesTheRunTimeLibrariesAndNoBuildTool) {
    EXPECT_EQ(Str(Field("Package")), "calbrix");
    // The program's version, then the commit of the build.
    EXPECT_EQ(Str(Field("Version")), Str(ThePackage().version));
    EXPECT_TRUE(ThePackage().version.contains(QRegularExpression(
        R"(^1\.0\.0\+(git[0-9]+\.[0-9a-f]{7,}(\.shallow)?|0\.nogit)(\.dirty)?$)")))
        << Str(ThePackage().version);
    // The change notes carry it too.
    const Ran changelog = Execute("zcat", {root_() + "/usr/share/doc/calbrix/changelog.gz"});
    EXPECT_TRUE(changelog.output.startsWith("calbrix (" + ThePackage().version + ") "))
        << Str(changelog.output);

    const QString depends = Field("Depends");
    const QSet<QString> names = PackageNames(depends);
    for (const char* library :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6", "libqt6serialport6",
          "libftdi1-2", "libusb-1.0-0", "libjpeg62-turbo", "libasound2", "libudev1", "libstdc++6",
          "libc6"})
        EXPECT_TRUE(names.contains(library)) << library << " not in: " << Str(depends);
    // The install script's setfacl.
    EXPECT_TRUE(names.contains("acl")) << Str(depends);
    const QSet<QString> build = BuildPackages();
    ASSERT_TRUE(build.contains("cmake")) << "the list in ./dev was not read";
    for (const QString& name : names) {
        EXPECT_FALSE(name.endsWith("-dev")) << Str(name);
        // acl: the tests run the install script, which needs it.
        EXPECT_FALSE(name != "acl" && build.contains(name)) << Str(name) << " is for building";
    }
    // The faces the windows are laid out for.
    EXPECT_TRUE(PackageNames(Field("Recommends")).contains("fonts-wine"));
}

TEST_F(Package, HoldsWhatTheInstallLaysOutAndWhatTheBenchChanges) {
    QSet<QString> files;
    for (const auto& entry : fs::recursive_directory_iterator(Str(root_())))
        if (!fs::is_directory(entry.symlink_status()))
            files << QString::fromStdString(entry.path().lexically_relative(Str(root_())).string());
    const QSet<QString> expected = ExpectedFiles();
    for (const QString& file : files - expected) ADD_FAILURE() << "also in it: " << Str(file);
    for (const QString& file : expected - files) ADD_FAILURE() << "missing: " << Str(file);

    EXPECT_EQ(fs::read_symlink(Str(root_() + "/usr/bin/calbrix")), "../lib/calbrix/calbrix");
    // The names the program reads in its folder lead to what the operators and the
    // administrator own; the samples are shipped elsewhere.
    EXPECT_EQ(fs::read_symlink(Str(root_() + "/usr/lib/calbrix/Tests")), "/var/lib/calbrix/Tests");
    EXPECT_EQ(fs::read_symlink(Str(root_() + "/usr/lib/calbrix/CertifTitle.txt")),
              "/etc/calbrix/CertifTitle.txt");
    const struct {
        const char* source;
        const char* packaged;
    } folders[] = {{"/Tests", "/usr/share/calbrix/Tests"}, {"/Help", "/usr/lib/calbrix/Help"}};
    for (const auto& folder : folders)
        for (const QString& name : FilesIn(QString(SOURCE_DIR) + folder.source))
            EXPECT_EQ(Contents(root_() + folder.packaged + "/" + name),
                      Contents(QString(SOURCE_DIR) + folder.source + "/" + name))
                << Str(name);
    EXPECT_EQ(Contents(root_() + "/lib/udev/rules.d/60-calbrix.rules"),
              Contents(QString(SOURCE_DIR) + "/packaging/60-calbrix.rules"));
    // The title the program gives without a file, and a configuration file for dpkg.
    EXPECT_EQ(Contents(root_() + "/etc/calbrix/CertifTitle.txt"), "Electrical Test\n");
    EXPECT_EQ(Contents(control_() + "/conffiles"), "/etc/calbrix/CertifTitle.txt\n");
    // Where the operators find which group to join.
    for (const char* doc :
         {"/usr/share/doc/calbrix/README.Debian", "/usr/share/man/man1/calbrix.1.gz",
          "/usr/share/man/man1/relmora.1.gz"}) {
        const QString path = root_() + doc;
        const QString text = path.endsWith(".gz") ? Execute("zcat", {path}).output
                                                  : QString::fromUtf8(Contents(path));
        EXPECT_TRUE(text.contains("plugdev")) << doc;
    }
}

TEST_F(Package, TheMenuEntriesStartTheProgramsWithTheirIcon) {
    for (const char* program : {"calbrix", "relmora"}) {
        const QString entry = root_() + "/usr/share/applications/" + program + ".desktop";
        const Ran validate = Execute("desktop-file-validate", {entry});
        EXPECT_EQ(validate.exitCode, 0) << program << ": " << Str(validate.output);
        EXPECT_EQ(Str(validate.output), "") << program;
        const QString text = QString::fromUtf8(Contents(entry));
        EXPECT_TRUE(text.contains(QString("\nExec=\"/usr/bin/%1\"\n").arg(program))) << Str(text);
        EXPECT_TRUE(text.contains("\nIcon=calbrix\n")) << Str(text);
    }
    // The product picture, taller than wide, on a transparent square.
    for (const int size : {48, 64, 128}) {
        const QImage icon(
            QString("%1/usr/share/icons/hicolor/%2x%2/apps/calbrix.png").arg(root_()).arg(size));
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, size / 2)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST_F(Package, ItsProgramsAreStripped) {
    // The reader sees the symbols of the program as built.
    EXPECT_TRUE(SectionNames(BUILD_DIR "/interface/calbrix").contains(".symtab"));
    for (const char* program : {"/usr/lib/calbrix/calbrix", "/usr/bin/relmora"}) {
        const QStringList sections = SectionNames(root_() + program);
        ASSERT_TRUE(sections.contains(".text")) << program << " is not an ELF program";
        for (const QString& section : sections)
            EXPECT_FALSE(section == ".symtab" || section.startsWith(".debug"))
                << program << ": " << Str(section);
    }
}

// No error, and no warning but the two the udev rule means to have: it gives the device to a
// group rather than to whoever sits at the screen, and names no AppStream metadata. Nor any
// word on hardening, down to the notes: the programs are built with Debian's flags (fortified
// libc calls, stack protector, relro and bind-now); only Relmora's fortification, which has no
// call to check at run time, is overridden, and Calbrix's is not.
TEST_F(Package, LintianFindsNoErrorAndOnlyTheRulesWarnings) {
    const Ran lintian = Execute("lintian", {"--display-info", deb_()});
    ASSERT_NE(lintian.exitCode, -1)
        << "lintian is missing (Debian's package lintian): " << Str(lintian.output);
    EXPECT_EQ(lintian.exitCode, 0) << Str(lintian.output);
    const QSet<QString> meant = {"udev-rule-missing-uaccess",
                                 "appstream-metadata-missing-modalias-provide"};
    const QRegularExpression tag("^([EWI]): calbrix: ([a-z0-9-]+)",
                                 QRegularExpression::MultilineOption);
    for (auto it = tag.globalMatch(lintian.output); it.hasNext();) {
        const auto found = it.next();
        if (found.captured(1) != "I") {
            EXPECT_TRUE(meant.contains(found.captured(2))) << Str(lintian.output);
        }
        EXPECT_FALSE(found.captured(2).startsWith("hardening-")) << Str(lintian.output);
    }
    QByteArrayList overridden;
    for (const QByteArray& line :
         Contents(root_() + "/usr/share/lintian/overrides/calbrix").split('\n'))
        if (line.startsWith("calbrix:")) overridden << line;
    EXPECT_EQ(overridden,
              QByteArrayList{"calbrix: hardening-no-fortify-functions [usr/bin/relmora]"});
}

TEST_F(Package, TheUnpackedCalbrixRunsOnTheSimulatedBench) {
    const QString workDir = ThePackage().dir->filePath("session");
    ASSERT_TRUE(QDir().mkpath(workDir));
    ExpectBenchSession(root_() + "/usr/bin/calbrix", root_() + "/usr/lib/calbrix", workDir);
}

// --- As root: the package's scripts and dpkg in a scratch root -----------------------------

constexpr uid_t OperatorA = 65534, OperatorB = 65533, Outsider = 65532;

gid_t Plugdev() {
    const group* g = ::getgrnam("plugdev");
    return g ? g->gr_gid : gid_t(-1);
}

// A folder that dpkg installs into as if it were the machine's root, with a database of its
// own: dpkg runs the package's scripts outside a chroot, with DPKG_ROOT naming the folder,
// and a stand-in udevadm that notes its calls. Readable for the operators' processes.
//
// The package's links lead to /var/lib and /etc by absolute names, which dpkg follows when it
// takes away files of an older package below them: dpkg and the scripts run where /var/lib is
// the folder's own (a mount namespace of their own), so that they never reach the machine's.
class ScratchRoot {
public:
    ScratchRoot() {
        ready_ = dir_.isValid() && ::chmod(dir_.path().toLocal8Bit(), 0755) == 0 &&
                 QDir().mkpath(Path("var/lib/dpkg/updates")) &&
                 QDir().mkpath(Path("var/lib/dpkg/info")) &&
                 Write(Path("var/lib/dpkg/status"), {}) && QDir().mkpath(Path("stub")) &&
                 Write(Path("stub/udevadm"),
                       "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\n") &&
                 ::chmod(Path("stub/udevadm").toLocal8Bit(), 0755) == 0;
    }

    bool Ready() const { return ready_; }
    QString Root() const { return dir_.path(); }
    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    Ran Dpkg(const QStringList& args) const {
        return Isolated(QStringList{"dpkg", "--root=" + Root(),
                                    "--admindir=" + Path("var/lib/dpkg"),
                                    "--log=" + Path("dpkg.log"), "--force-script-chrootless",
                                    "--force-depends"} +
                        args);
    }

    // "ii", "rc", or empty when dpkg knows no calbrix.
    QString State() const {
        const Ran query = Execute("dpkg-query", {"--admindir=" + Path("var/lib/dpkg"), "-W",
                                                 "-f=${db:Status-Abbrev}", "calbrix"});
        return query.exitCode == 0 ? query.output.trimmed() : QString();
    }

    QString Version() const {
        return Execute("dpkg-query",
                       {"--admindir=" + Path("var/lib/dpkg"), "-W", "-f=${Version}", "calbrix"})
            .output.trimmed();
    }

    // One of the package's scripts run by hand, as dpkg would.
    Ran Script(const QString& script, const QStringList& args) const {
        return Isolated(QStringList{"env", "DPKG_ROOT=" + Root(),
                                    "DPKG_ADMINDIR=" + Path("var/lib/dpkg"), "/bin/sh", script} +
                        args);
    }

private:
    // Within a time limit: a script that hangs (on a FIFO, say) fails the step with status 124,
    // and the whole process group goes with it.
    Ran Isolated(const QStringList& command) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", Path("stub") + ":" + env.value("PATH"));
        return Execute("timeout",
                       QStringList{"--kill-after=10", "90", "unshare", "--mount", "--propagation",
                                   "private", "--", "sh", "-c",
                                   "mount --bind \"$0\" /var/lib && exec \"$@\"", Path("var/lib")} +
                           command,
                       env);
    }

    QTemporaryDir dir_;
    bool ready_ = false;
};

// A shell command run by another user in `folder`, in the operators' group or outside it; the
// arguments come after the script as $1, $2 ...
Ran AsUser(uid_t uid, bool inGroup, const QString& folder, const QString& script,
           const QStringList& args = {}) {
    return Execute("setpriv", QStringList{"--reuid=" + QString::number(uid), "--regid=65534",
                                          inGroup ? "--groups=plugdev" : "--clear-groups", "--",
                                          "sh", "-c", "cd \"$0\" && " + script, folder} +
                                  args);
}

// The package again under another version and with more samples (name and text): what the
// next build will be like, as far as dpkg sees it.
QString LaterPackage(const QString& deb, const QString& folder, const QString& version,
                     const QMap<QString, QByteArray>& added) {
    const QString tree = folder + "/tree-" + version;
    if (Execute("dpkg-deb", {"-R", deb, tree}).exitCode != 0) return {};
    QString control = QString::fromUtf8(Contents(tree + "/DEBIAN/control"));
    control.replace(QRegularExpression("^Version: .*$", QRegularExpression::MultilineOption),
                    "Version: " + version);
    if (!Write(tree + "/DEBIAN/control", control.toUtf8())) return {};
    QByteArray sums = Contents(tree + "/DEBIAN/md5sums");
    for (auto it = added.begin(); it != added.end(); ++it) {
        const QString path = "usr/share/calbrix/Tests/" + it.key();
        sums += QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex() + "  " +
                path.toUtf8() + "\n";
        if (!Write(tree + "/" + path, it.value())) return {};
    }
    if (!Write(tree + "/DEBIAN/md5sums", sums)) return {};
    const QString later = folder + "/later-" + version + ".deb";
    return Execute("dpkg-deb", {"--root-owner-group", "-b", tree, later}).exitCode == 0 ? later
                                                                                        : QString();
}

// A version after this build's, as the next build's: one that counted its commits, as those
// that did not cannot be told from the builds before the operators' folder.
QString LaterVersion() {
    const QString version = ThePackage().version;
    const bool counted =
        Execute("dpkg", {"--compare-versions", version, "ge", "1.0.0+git165"}).exitCode == 0;
    return counted ? version + ".1" : "1.0.0+git165.1";
}

// What the machine's own package of calbrix would have in its folders, with their bytes.
QMap<QString, QByteArray> MachinesOwn() {
    QMap<QString, QByteArray> files;
    for (const char* folder : {"/var/lib/calbrix", "/etc/calbrix"}) {
        if (!QFileInfo::exists(folder)) continue;
        files[folder] = "(a folder)";
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path] = it.fileInfo().isDir() ? QByteArray("(a folder)") : Contents(path);
        }
    }
    return files;
}

class PackageOnABench : public Package {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: dpkg installs into a scratch root as root";
        Package::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(Plugdev(), gid_t(-1)) << "no group plugdev";
        machine_ = MachinesOwn();
        watching_ = true;
    }

    void TearDown() override {
        // Everything stayed in the scratch roots.
        if (!watching_) return;
        EXPECT_EQ(MachinesOwn(), machine_) << Names(MachinesOwn());
    }

    QMap<QString, QByteArray> machine_;
    bool watching_ = false;
};

// The install script against a scratch root: udev reloads its rules and applies them to the FTDI
// devices plugged in where a udev daemon answers, and nothing it meets there fails the install.
TEST_F(PackageOnABench, ItsInstallScriptAppliesTheRuleAndNeverFails) {
    EXPECT_EQ(FilesIn(control_()),
              (QStringList{"conffiles", "control", "md5sums", "postinst", "postrm", "preinst",
                           "prerm"}));

    // Every program of the system but udevadm, and udevadm only where a case has one.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    for (const char* folder : {"/usr/bin", "/usr/sbin"})
        for (const QFileInfo& program : QDir(folder).entryInfoList(QDir::Files))
            if (program.fileName() != "udevadm")
                QFile::link(program.filePath(), tools.filePath(program.fileName()));

    const QString trigger = "trigger --subsystem-match=usb --attr-match=idVendor=0403";
    const struct {
        const char* what;
        const char* udevadm; // its script's exit statuses for control and trigger; none: absent
        QStringList calls;
    } cases[] = {
        {"a udev daemon answers", "0 0", {"control --reload-rules", trigger}},
        {"the trigger fails", "0 1", {"control --reload-rules", trigger}},
        {"no udev daemon runs (a container)", "1 0", {"control --reload-rules"}},
        {"udevadm is not installed (a chroot)", nullptr, {}},
    };
    for (const auto& c : cases) {
        ScratchRoot bench;
        ASSERT_TRUE(bench.Ready());
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        const QString log = bin.filePath("calls");
        if (c.udevadm) {
            const QStringList status = QString(c.udevadm).split(' ');
            ASSERT_TRUE(Write(bin.filePath("udevadm"),
                              QString("#!/bin/sh\necho \"$*\" >> '%1'\n"
                                      "case \"$1\" in control) exit %2;; trigger) exit %3;; esac\n")
                                  .arg(log, status[0], status[1])
                                  .toUtf8()));
            ASSERT_EQ(::chmod(bin.filePath("udevadm").toLocal8Bit(), 0700), 0);
        }
        QProcessEnvironment env;
        env.insert("PATH", bin.path() + ":" + tools.path());
        env.insert("DPKG_ROOT", bench.Root());
        const Ran postinst = Execute("/bin/sh", {control_() + "/postinst", "configure"}, env);
        EXPECT_EQ(postinst.exitCode, 0) << c.what << ": " << Str(postinst.output);
        EXPECT_TRUE(postinst.output.contains("operators need the group plugdev"))
            << c.what << ": " << Str(postinst.output);
        const QStringList calls =
            QFile::exists(log) ? QString::fromUtf8(Contents(log)).split('\n', Qt::SkipEmptyParts)
                               : QStringList();
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

TEST_F(PackageOnABench, UpgradesAndReinstallsKeepTheOperatorsDefinitionsAndPurgeKeepsTheirs) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const QMap<QString, QByteArray> samples = Snapshot(QString(SOURCE_DIR) + "/Tests");
    const QString edited = "Cable 24 wires straight.txt";
    const QString deleted = "Faulty cable - pin used twice.txt";
    const QString own = "Bench cable.rev2.txt";
    ASSERT_TRUE(samples.contains(edited) && samples.contains(deleted));

    // The first install: the operators' folder with every sample, the group's to write.
    const Ran first = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(first.exitCode, 0) << Str(first.output);
    EXPECT_TRUE(first.output.contains("operators need the group plugdev")) << Str(first.output);
    EXPECT_EQ(Str(bench.State()), "ii");
    EXPECT_EQ(Snapshot(tests), samples) << Names(Snapshot(tests));
    struct stat st {};
    ASSERT_EQ(::stat(tests.toLocal8Bit(), &st), 0);
    EXPECT_EQ(st.st_gid, Plugdev());
    EXPECT_EQ(st.st_mode & 07777, 02775u);
    EXPECT_GT(::getxattr(tests.toLocal8Bit(), "system.posix_acl_default", nullptr, 0), 0);
    for (const QString& name : samples.keys()) {
        ASSERT_EQ(::stat((tests + "/" + name).toLocal8Bit(), &st), 0);
        EXPECT_EQ(st.st_gid, Plugdev()) << Str(name);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << Str(name);
    }

    // Operators at work: one changes a sample, adds a definition and deletes a sample; another
    // adds to the first one's file, in place, as an editor writes it. Nobody else may write.
    const Ran a =
        AsUser(OperatorA, true, tests,
               "printf 'edited\\r\\n' >> \"$1\" && printf '1 97\\r\\n' > \"$2\" && rm -- \"$3\"",
               {edited, own, deleted});
    ASSERT_EQ(a.exitCode, 0) << Str(a.output);
    const Ran b = AsUser(OperatorB, true, tests, "printf '2 98\\r\\n' >> \"$1\"", {own});
    EXPECT_EQ(b.exitCode, 0) << "another operator cannot edit it: " << Str(b.output);
    EXPECT_NE(AsUser(Outsider, false, tests, "printf x > \"$1\"", {"Outsider.txt"}).exitCode, 0);
    EXPECT_NE(AsUser(Outsider, false, tests, "printf x >> \"$1\"", {edited}).exitCode, 0);
    QMap<QString, QByteArray> bench0 = samples;
    bench0[edited] += "edited\r\n";
    bench0[own] = "1 97\r\n2 98\r\n";
    bench0.remove(deleted);
    ASSERT_EQ(Snapshot(tests), bench0) << Names(Snapshot(tests));

    // The next build upgrades it, with a sample of its own.
    QTemporaryDir later;
    ASSERT_TRUE(later.isValid());
    const QString laterVersion = LaterVersion();
    const QString newSample = "Cable 2 wires.txt";
    const QString laterDeb =
        LaterPackage(deb_(), later.path(), laterVersion, {{newSample, "1 97\n"}});
    ASSERT_FALSE(laterDeb.isEmpty());
    ASSERT_EQ(
        Execute("dpkg", {"--compare-versions", laterVersion, "gt", ThePackage().version}).exitCode,
        0);
    const Ran upgrade = bench.Dpkg({"-i", laterDeb});
    ASSERT_EQ(upgrade.exitCode, 0) << Str(upgrade.output);
    EXPECT_EQ(Str(bench.Version()), Str(laterVersion));
    // Byte for byte; the deleted sample stays deleted, the new one comes.
    QMap<QString, QByteArray> bench1 = bench0;
    bench1[newSample] = "1 97\n";
    EXPECT_EQ(Snapshot(tests), bench1) << Names(Snapshot(tests));

    // The installed program lists them. Its folder's link leads to the machine's own
    // /var/lib/calbrix, so for this run to the scratch root's.
    const QString link = bench.Path("usr/lib/calbrix/Tests");
    ASSERT_EQ(fs::read_symlink(Str(link)), "/var/lib/calbrix/Tests");
    ASSERT_TRUE(QFile::remove(link) && QFile::link(tests, link));
    ASSERT_TRUE(QDir().mkpath(bench.Path("session")));
    ExpectBenchSession(bench.Path("usr/bin/calbrix"), bench.Path("usr/lib/calbrix"),
                       bench.Path("session"));
    ASSERT_TRUE(QFile::remove(link) && QFile::link("/var/lib/calbrix/Tests", link));

    // A reinstall of the same package.
    const Ran reinstall = bench.Dpkg({"-i", laterDeb});
    ASSERT_EQ(reinstall.exitCode, 0) << Str(reinstall.output);
    EXPECT_EQ(Snapshot(tests), bench1) << Names(Snapshot(tests));

    // Remove leaves the definitions and the title, so that purge can follow.
    const Ran remove = bench.Dpkg({"-r", "calbrix"});
    ASSERT_EQ(remove.exitCode, 0) << Str(remove.output);
    EXPECT_EQ(Str(bench.State()), "rc");
    EXPECT_FALSE(QFileInfo::exists(bench.Path("usr/lib/calbrix")));
    EXPECT_EQ(Snapshot(tests), bench1) << Names(Snapshot(tests));
    EXPECT_TRUE(QFileInfo::exists(bench.Path("etc/calbrix/CertifTitle.txt")));

    // Purge takes the samples that no operator changed and says what it kept.
    const Ran purge = bench.Dpkg({"--purge", "calbrix"});
    ASSERT_EQ(purge.exitCode, 0) << Str(purge.output);
    EXPECT_EQ(Str(bench.State()), "");
    EXPECT_TRUE(purge.output.contains("kept in /var/lib/calbrix/Tests")) << Str(purge.output);
    const QMap<QString, QByteArray> kept = {{edited, bench1[edited]}, {own, bench1[own]}};
    EXPECT_EQ(Snapshot(tests), kept) << Names(Snapshot(tests));
    EXPECT_EQ(Snapshot(bench.Path("var/lib/calbrix")), (QMap<QString, QByteArray>{}));
    EXPECT_FALSE(QFileInfo::exists(bench.Path("etc/calbrix")));
}

// A member of the group grows a sample in place into a sparse file of 15 TiB that begins with
// the sample's bytes, and changes another: purge looks at the size first and reads no more than
// the sample was (hashing the whole file would hold root's purge, and dpkg's lock, for hours:
// the scratch root's time limit stops that), keeps both and still takes away every unchanged
// sample. Also with a list as the builds before the sizes wrote it, md5sum's, which an upgrade
// appends to.
TEST_F(PackageOnABench, PurgeReadsNoMoreOfASampleThanItWentInWith) {
    const QMap<QString, QByteArray> samples = Snapshot(QString(SOURCE_DIR) + "/Tests");
    const QString huge = "Cable 96 pins harness with take-outs.txt",
                  changed = "Connecting box 48 ways.txt",
                  deleted = "Faulty cable - pin used twice.txt", added = "Cable 2 wires.txt";
    ASSERT_TRUE(samples.contains(huge) && samples.contains(changed) && samples.contains(deleted));
    QTemporaryDir later;
    ASSERT_TRUE(later.isValid());
    const QString laterDeb =
        LaterPackage(deb_(), later.path(), LaterVersion(), {{added, "1 97\n"}});
    ASSERT_FALSE(laterDeb.isEmpty());
    const auto line = [](const QString& name, const QByteArray& text, bool withSize) {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() +
               (withSize ? " " + QByteArray::number(text.size()) : QByteArray()) + "  " +
               name.toUtf8();
    };
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };

    for (const bool olderList : {false, true}) {
        SCOPED_TRACE(olderList ? "a list as md5sum writes it" : "a list with the sizes");
        ScratchRoot bench;
        ASSERT_TRUE(bench.Ready());
        const QString tests = bench.Path("var/lib/calbrix/Tests");
        const QString offered = bench.Path("var/lib/calbrix/samples-offered");
        const Ran first = bench.Dpkg({"-i", deb_()});
        ASSERT_EQ(first.exitCode, 0) << Str(first.output);
        QByteArrayList lines;
        for (auto it = samples.begin(); it != samples.end(); ++it)
            lines << line(it.key(), it.value(), !olderList);
        if (olderList) {
            ASSERT_TRUE(Write(offered, lines.join('\n') + '\n'));
        }

        // An operator deletes a sample; the upgrade brings a new one, and not that one back.
        ASSERT_EQ(AsUser(OperatorA, true, tests, "rm -- \"$1\"", {deleted}).exitCode, 0);
        const Ran upgrade = bench.Dpkg({"-i", laterDeb});
        ASSERT_EQ(upgrade.exitCode, 0) << Str(upgrade.output);
        QMap<QString, QByteArray> expected = samples;
        expected.remove(deleted);
        expected[added] = "1 97\n";
        ASSERT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
        lines << line(added, "1 97\n", true);
        QByteArrayList listed = Contents(offered).split('\n');
        EXPECT_EQ(listed.takeLast(), "");
        std::sort(listed.begin(), listed.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(listed, lines);

        const Ran grow = AsUser(OperatorB, true, tests,
                                "printf '9 99\\r\\n' >> \"$1\" && "
                                "{ truncate -s 15T -- \"$2\" 2>/dev/null || "
                                "truncate -s 1G -- \"$2\"; }",
                                {changed, huge});
        ASSERT_EQ(grow.exitCode, 0) << Str(grow.output);
        struct stat st {};
        ASSERT_EQ(::lstat((tests + "/" + huge).toLocal8Bit(), &st), 0);
        const off_t hugeSize = st.st_size;
        if (hugeSize < (off_t(15) << 40))
            std::cout << "(this file system takes no file of 15 TiB: 1 GiB instead)\n";

        const Ran purge = bench.Dpkg({"--purge", "calbrix"});
        ASSERT_EQ(purge.exitCode, 0) << Str(purge.output);
        EXPECT_EQ(Str(bench.State()), "");
        EXPECT_EQ(entries(tests), (QStringList{huge, changed}));
        EXPECT_EQ(Contents(tests + "/" + changed), samples[changed] + "9 99\r\n");
        ASSERT_EQ(::lstat((tests + "/" + huge).toLocal8Bit(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, hugeSize);
        EXPECT_EQ(entries(bench.Path("var/lib/calbrix")), QStringList{"Tests"});
    }
}

// A configure stopped while it makes the operators' folder (killed just after the folder came
// to be): the next configure makes it whole, with the group, the mode and the default ACL; a
// purge instead leaves nothing of it.
TEST_F(PackageOnABench, AConfigureStoppedWhileMakingTheFolderMakesItWholeTheNextTime) {
    const auto installStopped = [](const ScratchRoot& bench) -> std::string {
        const QString stub = bench.Path("stub/chgrp");
        if (!Write(stub, "#!/bin/sh\nkill -KILL $PPID\n") || ::chmod(stub.toLocal8Bit(), 0755))
            return "no stub chgrp";
        const Ran stopped = bench.Dpkg({"-i", deb_()});
        if (!QFile::remove(stub)) return "the stub chgrp stays";
        if (stopped.exitCode == 0) return "the configure went through: " + Str(stopped.output);
        return bench.State() == "iF" ? "" : "not half-configured: " + Str(bench.State());
    };
    {
        ScratchRoot bench;
        ASSERT_TRUE(bench.Ready());
        ASSERT_EQ(installStopped(bench), "");
        const Ran again = bench.Dpkg({"--configure", "calbrix"});
        ASSERT_EQ(again.exitCode, 0) << Str(again.output);
        EXPECT_EQ(Str(bench.State()), "ii");
        const QString tests = bench.Path("var/lib/calbrix/Tests"), own = "Bench cable.rev2.txt";
        struct stat st {};
        ASSERT_EQ(::stat(tests.toLocal8Bit(), &st), 0);
        EXPECT_EQ(st.st_gid, Plugdev());
        EXPECT_EQ(st.st_mode & 07777, 02775u);
        EXPECT_GT(::getxattr(tests.toLocal8Bit(), "system.posix_acl_default", nullptr, 0), 0);
        const Ran a = AsUser(OperatorA, true, tests, "printf '1 97\\r\\n' > \"$1\"", {own});
        EXPECT_EQ(a.exitCode, 0) << Str(a.output);
        QMap<QString, QByteArray> expected = Snapshot(QString(SOURCE_DIR) + "/Tests");
        expected[own] = "1 97\r\n";
        EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
        EXPECT_EQ(bench.Dpkg({"--purge", "calbrix"}).exitCode, 0);
    }
    {
        ScratchRoot bench;
        ASSERT_TRUE(bench.Ready());
        ASSERT_EQ(installStopped(bench), "");
        const Ran purge = bench.Dpkg({"--purge", "calbrix"});
        ASSERT_EQ(purge.exitCode, 0) << Str(purge.output);
        EXPECT_EQ(Str(bench.State()), "");
        EXPECT_FALSE(QFileInfo::exists(bench.Path("var/lib/calbrix")))
            << Str(QDir(bench.Path("var/lib/calbrix")).entryList(QDir::AllEntries).join(", "));
    }
}

// A package of `files` (paths in it, with their bytes) built in `folder`; its file name, or
// the empty text when dpkg-deb failed.
QString PackageOf(const QString& folder, const QString& name, const QString& version,
                  const QMap<QString, QByteArray>& files) {
    const QString tree = folder + "/" + name + "-tree";
    if (!QDir().mkpath(tree + "/DEBIAN")) return {};
    const QString arch = Execute("dpkg", {"--print-architecture"}).output.trimmed();
    const QByteArray control = "Package: " + name.toUtf8() + "\nVersion: " + version.toUtf8() +
                               "\nArchitecture: " + arch.toUtf8() +
                               "\nMaintainer: Tolvex test equipment <support@tolvex.example>\n"
                               "Description: " +
                               name.toUtf8() + "\n a package of the test\n";
    if (!Write(tree + "/DEBIAN/control", control)) return {};
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = tree + "/" + it.key();
        if (!QDir().mkpath(QFileInfo(path).path()) || !Write(path, it.value())) return {};
    }
    const QString deb = folder + "/" + name + "_" + version + ".deb";
    return Execute("dpkg-deb", {"--root-owner-group", "-b", tree, deb}).exitCode == 0 ? deb
                                                                                      : QString();
}

// In the program folder of the older package: a sample that root changed, a definition of the
// bench's own, and a sample that nobody changed. The two samples were shorter then by their last
// line, which a later version added.
const QString OlderEdited = "Cable 24 wires straight.txt", OlderOwn = "Bench cable.rev2.txt",
              OlderUnchanged = "Faulty cable - pin used twice.txt";

QByteArray OlderSample(const QString& name) {
    QByteArray text = Contents(QString(SOURCE_DIR) + "/Tests/" + name);
    if (name == OlderEdited || name == OlderUnchanged)
        text.truncate(text.lastIndexOf('\n', text.size() - 2) + 1);
    return text;
}

QByteArray OlderEditedText() {
    return OlderSample(OlderEdited) + "edited\r\n";
}

// The older package: the samples in the program folder, where root put the bench's own
// definitions and changed a sample, and a certificate title beside the program.
QString OlderPackage(const QString& folder, const QString& version = "1.0.0") {
    QMap<QString, QByteArray> files = {{"usr/lib/calbrix/calbrix", "#!/bin/sh\n"}};
    for (const QString& name : FilesIn(QString(SOURCE_DIR) + "/Tests"))
        files["usr/lib/calbrix/Tests/" + name] = OlderSample(name);
    return PackageOf(folder, "calbrix", version, files);
}

// The older package installed in `bench` and its program folder changed so; the empty text,
// or what failed.
std::string InstallTheOlderPackageAndChangeIt(const ScratchRoot& bench, const QString& folder) {
    const QString olderDeb = OlderPackage(folder);
    if (olderDeb.isEmpty()) return "no older package";
    const Ran install = bench.Dpkg({"-i", olderDeb});
    if (install.exitCode != 0) return Str(install.output);
    const QString oldTests = bench.Path("usr/lib/calbrix/Tests");
    if (!Write(oldTests + "/" + OlderEdited, OlderEditedText()) ||
        !Write(oldTests + "/" + OlderOwn, "1 97\r\n"))
        return "cannot write in " + Str(oldTests);
    return {};
}

TEST_F(PackageOnABench, AnUpgradeFromTheProgramFolderMovesTheOperatorsFilesOut) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    QTemporaryDir older;
    ASSERT_TRUE(older.isValid());
    ASSERT_EQ(InstallTheOlderPackageAndChangeIt(bench, older.path()), "");
    const QString oldTests = bench.Path("usr/lib/calbrix/Tests");
    const QString &edited = OlderEdited, &own = OlderOwn;
    const QByteArray editedText = OlderEditedText();
    const QMap<QString, QByteArray> samples = Snapshot(QString(SOURCE_DIR) + "/Tests");
    ASSERT_TRUE(Write(bench.Path("usr/lib/calbrix/CertifTitle.txt"), "Shop title\r\n"));

    // A failed upgrade puts the folder back as it was.
    const Ran preinst = bench.Script(control_() + "/preinst", {"upgrade", "1.0.0"});
    ASSERT_EQ(preinst.exitCode, 0) << Str(preinst.output);
    EXPECT_FALSE(QFileInfo::exists(oldTests));
    const Ran abort = bench.Script(control_() + "/postrm", {"abort-upgrade", "1.0.0"});
    ASSERT_EQ(abort.exitCode, 0) << Str(abort.output);
    EXPECT_EQ(Snapshot(oldTests)[own], "1 97\r\n");
    EXPECT_EQ(Contents(bench.Path("usr/lib/calbrix/CertifTitle.txt")), "Shop title\r\n");
    // Nor any note of it.
    EXPECT_FALSE(QFileInfo::exists(bench.Path("var/lib/calbrix")));

    const Ran upgrade = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(upgrade.exitCode, 0) << Str(upgrade.output);
    // The administrator reads where they went, in the order of their names.
    EXPECT_TRUE(upgrade.output.contains("are now in /var/lib/calbrix/Tests:\n    " + own +
                                        "\n    " + edited + "\n"))
        << Str(upgrade.output);
    EXPECT_TRUE(upgrade.output.contains("is now in /etc/calbrix/CertifTitle.txt"))
        << Str(upgrade.output);
    EXPECT_EQ(fs::read_symlink(Str(oldTests)), "/var/lib/calbrix/Tests");
    EXPECT_EQ(fs::read_symlink(Str(bench.Path("usr/lib/calbrix/CertifTitle.txt"))),
              "/etc/calbrix/CertifTitle.txt");
    EXPECT_EQ(Contents(bench.Path("etc/calbrix/CertifTitle.txt")), "Shop title\r\n");
    // Nothing is left aside, and no note of the upgrade.
    EXPECT_EQ(QDir(bench.Path("usr/lib/calbrix")).entryList({"*.dpkg-backup"}, QDir::AllEntries),
              QStringList());
    EXPECT_EQ(QDir(bench.Path("var/lib/calbrix"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Tests", "samples-offered"}));

    // The sample that nobody changed is the new one, a sample like the others.
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    QMap<QString, QByteArray> expected = samples;
    expected[edited] = editedText;
    expected[own] = "1 97\r\n";
    ASSERT_NE(OlderSample(OlderUnchanged), samples[OlderUnchanged]);
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    for (const QString& name : {edited, own}) {
        struct stat st {};
        ASSERT_EQ(::stat((tests + "/" + name).toLocal8Bit(), &st), 0);
        EXPECT_EQ(st.st_gid, Plugdev()) << Str(name);
        EXPECT_TRUE(st.st_mode & S_IWGRP) << Str(name);
    }
    const Ran purge = bench.Dpkg({"--purge", "calbrix"});
    ASSERT_EQ(purge.exitCode, 0) << Str(purge.output);
    const QMap<QString, QByteArray> kept = {{edited, editedText}, {own, "1 97\r\n"}};
    EXPECT_EQ(Snapshot(tests), kept) << Names(Snapshot(tests));
}

// The older package installed where a newer one was removed before and left the operators'
// folder: dpkg takes away the older samples by names that lead into it, and no file of it goes.
TEST_F(PackageOnABench, AnUpgradeFromTheProgramFolderKeepsTheFolderThatARemovedPackageLeft) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const QString left = "Connecting box 48 ways.txt";
    const Ran newer = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(newer.exitCode, 0) << Str(newer.output);
    ASSERT_TRUE(Write(tests + "/" + left, "1 97\r\n"));
    const Ran remove = bench.Dpkg({"-r", "calbrix"});
    ASSERT_EQ(remove.exitCode, 0) << Str(remove.output);
    const QMap<QString, QByteArray> leftBehind = Snapshot(tests);

    QTemporaryDir older;
    ASSERT_TRUE(older.isValid());
    ASSERT_EQ(InstallTheOlderPackageAndChangeIt(bench, older.path()), "");

    const Ran upgrade = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(upgrade.exitCode, 0) << Str(upgrade.output);
    // The folder as it was left, with what was added or changed in the program folder; the
    // changed sample beside the one of the same name there.
    QMap<QString, QByteArray> expected = leftBehind;
    expected[OlderOwn] = "1 97\r\n";
    expected[OlderEdited + ".dpkg-old"] = OlderEditedText();
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    EXPECT_EQ(QDir(bench.Path("var/lib/calbrix")).entryList({"*.dpkg-backup"}, QDir::AllEntries),
              QStringList());
    EXPECT_EQ(bench.Dpkg({"--purge", "calbrix"}).exitCode, 0);
}

// Installing a package of the older layout over this one would unpack its samples through the
// link over the operators' files: the package refuses before anything is unpacked, and dpkg
// gives up. Removed first, the older package gets a folder of its own beside theirs.
TEST_F(PackageOnABench, GoingBackToTheOlderLayoutWaitsUntilThisOneIsRemoved) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    const Ran install = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(install.exitCode, 0) << Str(install.output);
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const QString link = bench.Path("usr/lib/calbrix/Tests");
    ASSERT_TRUE(Write(tests + "/" + OlderEdited, OlderEditedText()) &&
                Write(tests + "/" + OlderOwn, "1 97\r\n"));
    const QMap<QString, QByteArray> operators = Snapshot(tests);
    QTemporaryDir older;
    ASSERT_TRUE(older.isValid());
    const QString olderDeb = OlderPackage(older.path());
    ASSERT_FALSE(olderDeb.isEmpty());

    // The last build before the operators' folder, and one that could not count its commits.
    for (const QString version : {"1.0.0", "1.0.0+git164.416b325", "1.0.0+0.nogit"}) {
        const QString deb = version == "1.0.0" ? olderDeb : OlderPackage(older.path(), version);
        ASSERT_FALSE(deb.isEmpty()) << Str(version);
        const Ran back = bench.Dpkg({"-i", deb});
        EXPECT_NE(back.exitCode, 0) << Str(back.output);
        EXPECT_TRUE(
            back.output.contains("calbrix: version " + version + " is older than 1.0.0+git165") &&
            back.output.contains("remove this package first (apt remove calbrix)"))
            << Str(back.output);
        EXPECT_EQ(Str(bench.State()), "ii");
        EXPECT_EQ(Str(bench.Version()), Str(ThePackage().version));
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(Str(link), error), "/var/lib/calbrix/Tests") << error.message();
        EXPECT_EQ(Snapshot(tests), operators) << Names(Snapshot(tests));
    }

    ASSERT_EQ(bench.Dpkg({"-r", "calbrix"}).exitCode, 0);
    const Ran after = bench.Dpkg({"-i", olderDeb});
    ASSERT_EQ(after.exitCode, 0) << Str(after.output);
    EXPECT_EQ(Str(bench.Version()), "1.0.0");
    EXPECT_TRUE(QFileInfo(link).isDir() && !QFileInfo(link).isSymLink());
    EXPECT_EQ(Snapshot(tests), operators) << Names(Snapshot(tests));
    EXPECT_EQ(bench.Dpkg({"--purge", "calbrix"}).exitCode, 0);
}

// The pre-removal script refuses every version before the first build with the operators'
// folder (the 165th commit), and the builds that could not count their commits, which cannot
// be told from those: a removal, an upgrade to that build or a later one and a failed upgrade
// go on without a word.
TEST_F(PackageOnABench, ItsPreRemovalScriptRefusesEveryBuildBeforeTheOperatorsFolder) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    const struct {
        QStringList args;
        bool refused;
    } cases[] = {
        {{"upgrade", "1.0.0"}, true},
        {{"upgrade", "0.9.4"}, true},
        {{"upgrade", "1.0.0~rc2"}, true},
        {{"upgrade", "1.0.0+0.nogit"}, true},
        {{"upgrade", "1.0.0+0.nogit.dirty"}, true},
        {{"upgrade", "1.0.0+git0.1a2b3c4.shallow"}, true},
        {{"upgrade", "1.0.0+git164.416b325"}, true},
        {{"upgrade", "1.0.0+git164.416b325.dirty"}, true},
        {{"upgrade", "1.0.0+git165.f00aead"}, false},
        {{"upgrade", "1.0.0+git165.f00aead.dirty"}, false},
        {{"upgrade", "1.0.0+git197.1491cd2"}, false},
        {{"upgrade", LaterVersion()}, false},
        {{"remove"}, false},
        {{"failed-upgrade", "1.0.0"}, false},
        {{"deconfigure", "in-favour", "bench-extras", "1"}, false},
    };
    for (const auto& c : cases) {
        const Ran prerm = bench.Script(control_() + "/prerm", c.args);
        const std::string what = Str(c.args.join(' '));
        if (c.refused) {
            EXPECT_EQ(prerm.exitCode, 1) << what << ": " << Str(prerm.output);
            EXPECT_TRUE(prerm.output.contains("calbrix: version " + c.args[1] +
                                              " is older than 1.0.0+git165"))
                << what << ": " << Str(prerm.output);
        } else {
            EXPECT_EQ(prerm.exitCode, 0) << what << ": " << Str(prerm.output);
            EXPECT_EQ(Str(prerm.output), "") << what;
        }
    }

    // A build of this layout that could not count its commits brings this script, which lets
    // dpkg go on when the installed one refuses: it can be installed again over itself, and
    // over a later build.
    QTemporaryDir renumbered;
    ASSERT_TRUE(renumbered.isValid());
    const QString nogit = LaterPackage(deb_(), renumbered.path(), "1.0.0+0.nogit", {});
    const QString later = LaterPackage(deb_(), renumbered.path(), LaterVersion(), {});
    ASSERT_FALSE(nogit.isEmpty() || later.isEmpty());
    for (const QString& deb : {nogit, nogit, later, nogit}) {
        const Ran install = bench.Dpkg({"-i", deb});
        ASSERT_EQ(install.exitCode, 0) << Str(install.output);
        EXPECT_EQ(Str(bench.State()), "ii");
    }
    EXPECT_EQ(Str(bench.Version()), "1.0.0+0.nogit");
    EXPECT_EQ(bench.Dpkg({"--purge", "calbrix"}).exitCode, 0);
}

// An upgrade from the program folder that found a name and its .dpkg-old both taken in the
// operators' folder leaves the rest of the old folder aside. A later upgrade that fails puts
// back only what its own preinst moved: the program folder keeps its link, that folder stays.
TEST_F(PackageOnABench, AFailedUpgradePutsBackOnlyWhatItMovedAside) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const Ran newer = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(newer.exitCode, 0) << Str(newer.output);
    ASSERT_TRUE(Write(tests + "/" + OlderOwn, "2 98\r\n") &&
                Write(tests + "/" + OlderOwn + ".dpkg-old", "3 99\r\n"));
    ASSERT_EQ(bench.Dpkg({"-r", "calbrix"}).exitCode, 0);
    QTemporaryDir older;
    ASSERT_TRUE(older.isValid());
    ASSERT_EQ(InstallTheOlderPackageAndChangeIt(bench, older.path()), "");
    const Ran upgrade = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(upgrade.exitCode, 0) << Str(upgrade.output);
    ASSERT_TRUE(upgrade.output.contains("are left in /usr/lib/calbrix/Tests.dpkg-backup"))
        << Str(upgrade.output);
    const QString left = bench.Path("usr/lib/calbrix/Tests.dpkg-backup");
    ASSERT_EQ(Snapshot(left), (QMap<QString, QByteArray>{{OlderOwn, "1 97\r\n"}}));
    const QMap<QString, QByteArray> operators = Snapshot(tests);

    // The next build fails to unpack: its new sample is a file of another package.
    const QString newSample = "Cable 2 wires.txt";
    const QString other = PackageOf(older.path(), "bench-extras", "1",
                                    {{"usr/share/calbrix/Tests/" + newSample, "1 97\n"}});
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(bench.Dpkg({"-i", other}).exitCode, 0);
    QTemporaryDir later;
    ASSERT_TRUE(later.isValid());
    const QString laterDeb =
        LaterPackage(deb_(), later.path(), LaterVersion(), {{newSample, "1 97\n"}});
    ASSERT_FALSE(laterDeb.isEmpty());
    const Ran failed = bench.Dpkg({"-i", laterDeb});
    ASSERT_NE(failed.exitCode, 0) << Str(failed.output);
    ASSERT_TRUE(failed.output.contains("trying to overwrite")) << Str(failed.output);

    EXPECT_EQ(Str(bench.State()), "ii");
    EXPECT_EQ(Str(bench.Version()), Str(ThePackage().version));
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(Str(bench.Path("usr/lib/calbrix/Tests")), error),
              "/var/lib/calbrix/Tests")
        << error.message();
    EXPECT_EQ(Snapshot(left), (QMap<QString, QByteArray>{{OlderOwn, "1 97\r\n"}}));
    EXPECT_EQ(Snapshot(tests), operators) << Names(Snapshot(tests));
    EXPECT_EQ(bench.Dpkg({"--purge", "calbrix", "bench-extras"}).exitCode, 0);
}

// --- A member of the operators' group who means harm ---------------------------------------

constexpr uid_t Intruder = 65531;

// The group's member, as fast as anyone can be: between any two programs that dpkg and the
// package's scripts run in the bench (a stand-in of each name comes first on their PATH), it
// plants what its list says at each free name of the list in the operators' folder, for good.
// Its swap list it plants for the time of each program only: a file there is put aside and
// back, a free name is free again, so that a script that looks first and then acts meets the
// plant only when it acts. Programs that run at once (a pipeline) move one after the other.
// What it plants: a FIFO ("fifo"), a link to a FIFO of its own outside ("link"), which the test
// holds open for reading so that whatever is written through it is caught, a link to a folder
// of its own ("folder"), or a link to a loop device over a scratch image ("device"), where the
// machine lends one. A root script that opens a planted FIFO hangs: the scratch root's time
// limit turns that into a failed step.
class GroupIntruder {
public:
    explicit GroupIntruder(const ScratchRoot& bench)
        : own_(bench.Path("intruder")), stub_(bench.Path("stub")),
          tests_(bench.Path("var/lib/calbrix/Tests")) {
        failure_ = Prepare();
    }

    ~GroupIntruder() {
        if (reader_ >= 0) ::close(reader_);
        if (!device_.isEmpty()) Execute("losetup", {"--detach", device_});
    }

    // Empty when it is at work, else what failed.
    const std::string& Failure() const { return failure_; }
    bool HasDevice() const { return !device_.isEmpty(); }

    void Plant(const QString& how, const QString& name) { Add("plants", how, name); }
    void Swap(const QString& how, const QString& name) { Add("swaps", how, name); }

    // What came through its links into its FIFO, taken out of it.
    QByteArray Caught() {
        QByteArray caught;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) caught.append(buffer, n);
        return caught;
    }

    // The scratch image under the loop device as it was made: zeros.
    bool DeviceUntouched() const {
        return !HasDevice() || Contents(image_) == QByteArray(ImageSize, '\0');
    }

    // What the intruder's folder received through its links.
    QStringList InItsFolder() const {
        return QDir(own_ + "/folder")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The kind of what is at a name of the operators' folder, not following a link: "file",
    // "fifo", "link to WHERE", "folder", or "none".
    QString At(const QString& name) const {
        const QString path = tests_ + "/" + name;
        struct stat st {};
        if (::lstat(path.toLocal8Bit(), &st) != 0) return "none";
        if (S_ISLNK(st.st_mode))
            return "link to " + QString::fromStdString(fs::read_symlink(Str(path)));
        if (S_ISFIFO(st.st_mode)) return "fifo";
        if (S_ISDIR(st.st_mode)) return "folder";
        return S_ISREG(st.st_mode) ? "file" : "other";
    }

    // What its plants of that kind look like to At().
    QString Planted(const QString& how) const {
        if (how == "fifo") return "fifo";
        if (how == "link") return "link to " + own_ + "/outside";
        if (how == "folder") return "link to " + own_ + "/folder";
        return "link to " + device_;
    }

private:
    static constexpr int ImageSize = 64 * 1024;

    std::string Prepare() {
        const QByteArray own = own_.toLocal8Bit();
        if (!QDir().mkpath(own_ + "/stash") || !QDir().mkpath(own_ + "/lurk") ||
            !QDir().mkpath(own_ + "/folder") ||
            ::mkfifo((own_ + "/outside").toLocal8Bit(), 0600) != 0 ||
            !Write(own_ + "/plants", {}) || !Write(own_ + "/swaps", {}) ||
            !Write(own_ + "/lock", {}))
            return "cannot make the intruder's folder";
        for (const char* mine :
             {"", "/stash", "/lurk", "/folder", "/outside", "/plants", "/swaps", "/lock"})
            if (::chown(own + mine, Intruder, gid_t(65534)) != 0)
                return "cannot give the intruder its folder";
        reader_ = ::open(own + "/outside", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_ < 0) return "cannot read the intruder's FIFO";

        // A loop device over an image of zeros, if the machine lends one: never a real disk.
        image_ = own_ + "/image";
        if (Write(image_, QByteArray(ImageSize, '\0'))) {
            const Ran loop = Execute("losetup", {"--find", "--show", image_});
            if (loop.exitCode == 0 && loop.output.trimmed().startsWith("/dev/loop"))
                device_ = loop.output.trimmed();
        }

        // The stand-ins: the intruder moves, the program runs, the intruder moves again.
        const QString attack = QString(R"(#!/bin/sh
cd '%1' 2>/dev/null || exit 0
own='%2'
plant() {
    case $1 in
    fifo) mkfifo -- "$2" ;;
    link) ln -s -T -- "$own/outside" "$2" ;;
    folder) ln -s -T -- "$own/folder" "$2" ;;
    device) ln -s -T -- '%3' "$2" ;;
    esac
}
if [ "$1" = before ]; then
    while read -r how name; do
        if [ -f "$name" ] && [ ! -L "$name" ]; then
            mv -T -- "$name" "$own/stash/$name" || continue
        elif [ -e "$name" ] || [ -L "$name" ]; then
            continue
        fi
        plant "$how" "$name"
        : >"$own/lurk/$name"
    done <"$own/swaps"
else
    for mark in "$own"/lurk/*; do
        [ -e "$mark" ] || continue
        name=${mark##*/}
        rm -f -- "$name" "$mark"
        [ ! -e "$own/stash/$name" ] || mv -T -- "$own/stash/$name" "$name"
    done
fi
while read -r how name; do
    [ -e "$name" ] || [ -L "$name" ] || plant "$how" "$name"
done <"$own/plants"
)")
                                   .arg(tests_, own_, device_.isEmpty() ? "/nonexistent" : device_);
        const QString wrapper = QString(R"(#!/bin/sh
stub=${0%/*}
clean=
real=
IFS=:
for dir in $PATH; do
    [ "$dir" = "$stub" ] && continue
    clean=${clean:+$clean:}$dir
    [ -z "$real" ] && [ -x "$dir/${0##*/}" ] && real=$dir/${0##*/}
done
unset IFS
move() {
    PATH=$clean setpriv --reuid=%1 --regid=65534 --groups=plugdev -- \
        flock '%2/lock' /bin/sh "$stub/intruder-moves" "$1" </dev/null >/dev/null 2>&1
}
move before
"$real" "$@"
status=$?
move after
exit $status
)")
                                    .arg(Intruder)
                                    .arg(own_);
        if (!Write(stub_ + "/intruder-moves", attack.toUtf8()) ||
            !Write(stub_ + "/intruder-wrapper", wrapper.toUtf8()) ||
            ::chmod((stub_ + "/intruder-wrapper").toLocal8Bit(), 0755) != 0)
            return "cannot write the stand-ins";
        // What the stand-ins themselves run, and what the test runs dpkg with.
        const QSet<QString> unwrapped = {"sh",      "dash",  "bash",   "env", "setpriv", "timeout",
                                         "unshare", "mount", "umount", "[",   "udevadm", "flock"};
        for (const char* folder : {"/usr/bin", "/usr/sbin"})
            for (const QFileInfo& program : QDir(folder).entryInfoList(QDir::Files)) {
                const QString name = program.fileName();
                if (unwrapped.contains(name) || name.startsWith("dpkg") ||
                    QFileInfo::exists(stub_ + "/" + name))
                    continue;
                if (!QFile::link(stub_ + "/intruder-wrapper", stub_ + "/" + name))
                    return "cannot make the stand-in of " + Str(name);
            }
        return {};
    }

    void Add(const char* list, const QString& how, const QString& name) {
        QFile file(own_ + "/" + list);
        if (!file.open(QIODevice::Append) || file.write((how + " " + name + "\n").toUtf8()) <= 0)
            ADD_FAILURE() << "cannot add to the intruder's " << list;
    }

    QString own_, stub_, tests_, image_, device_;
    int reader_ = -1;
    std::string failure_;
};

// A step that went through: no time limit, nothing written through a link. The empty text, or
// what went wrong.
std::string WentThrough(const Ran& ran, GroupIntruder& intruder) {
    const QByteArray caught = intruder.Caught();
    if (ran.exitCode == 0 && caught.isEmpty() && intruder.DeviceUntouched() &&
        intruder.InItsFolder().isEmpty())
        return {};
    return "exit status " + std::to_string(ran.exitCode) +
           (ran.exitCode == 124 ? " (hung, stopped by the time limit)" : "") +
           "; caught through its links: \"" + caught.toStdString() + "\"" +
           (intruder.DeviceUntouched() ? "" : "; the device was written") +
           "; in its folder: " + Str(intruder.InItsFolder().join(", ")) + "\n" + Str(ran.output);
}

// The intruder plants at the samples' names as soon as they are free: links and FIFOs at the
// first install, at the names of the samples that an upgrade adds, at a purge (which reads the
// samples to find those no operator changed, while three of them are swapped for a plant) and
// at an install after the purge, which offers every sample again. Nothing is written through
// them, nothing hangs, and a name that is taken is left to the intruder.
TEST_F(PackageOnABench, NoScriptWritesThroughOrHangsOnWhatTheGroupPlanted) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    GroupIntruder intruder(bench);
    ASSERT_EQ(intruder.Failure(), "");
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const QMap<QString, QByteArray> samples = Snapshot(QString(SOURCE_DIR) + "/Tests");
    const QStringList names = samples.keys();
    ASSERT_GE(names.size(), 5);
    for (int i = 0; i < names.size(); ++i) intruder.Plant(i % 2 ? "fifo" : "link", names[i]);

    // The folder comes with every sample in it: no name was ever free.
    const Ran first = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(WentThrough(first, intruder), "");
    EXPECT_EQ(Snapshot(tests), samples) << Names(Snapshot(tests));
    for (const QString& name : names) EXPECT_EQ(Str(intruder.At(name)), "file") << Str(name);

    // An operator's own definition, which keeps the folder through the purge.
    const QString own = "Bench cable.rev2.txt";
    ASSERT_EQ(AsUser(OperatorA, true, tests, "printf '1 97\\r\\n' > \"$1\"", {own}).exitCode, 0);
    QMap<QString, QByteArray> expected = samples;
    expected[own] = "1 97\r\n";

    // The samples that an upgrade adds find their names planted.
    const QMap<QString, QString> added = {
        {"Cable 2 wires.txt", intruder.HasDevice() ? "device" : "folder"},
        {"Cable 3 wires.txt", "link"},
        {"Cable 4 wires.txt", "fifo"}};
    if (!intruder.HasDevice()) std::cout << "(no loop device here: a link to a folder instead)\n";
    QMap<QString, QByteArray> addedTexts;
    for (auto it = added.begin(); it != added.end(); ++it) {
        intruder.Plant(it.value(), it.key());
        addedTexts[it.key()] = "1 97\n2 98\n3 99\n";
    }
    QTemporaryDir later;
    ASSERT_TRUE(later.isValid());
    const QString laterDeb = LaterPackage(deb_(), later.path(), LaterVersion(), addedTexts);
    ASSERT_FALSE(laterDeb.isEmpty());
    const Ran upgrade = bench.Dpkg({"-i", laterDeb});
    ASSERT_EQ(WentThrough(upgrade, intruder), "");
    EXPECT_EQ(Str(bench.Version()), Str(LaterVersion()));
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    for (auto it = added.begin(); it != added.end(); ++it)
        EXPECT_EQ(Str(intruder.At(it.key())), Str(intruder.Planted(it.value()))) << Str(it.key());

    // At the purge three samples nobody changed are a link or a FIFO whenever a program runs;
    // they stay. The other two go, and the intruder takes their names.
    for (int i = 0; i < 3; ++i) intruder.Swap(i % 2 ? "fifo" : "link", names[i]);
    const Ran purge = bench.Dpkg({"--purge", "calbrix"});
    ASSERT_EQ(WentThrough(purge, intruder), "");
    EXPECT_EQ(Str(bench.State()), "");
    for (int i = 3; i < names.size(); ++i) expected.remove(names[i]);
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    for (int i = 3; i < names.size(); ++i)
        EXPECT_EQ(Str(intruder.At(names[i])), Str(intruder.Planted(i % 2 ? "fifo" : "link")))
            << Str(names[i]);

    // Installed again, the package offers every sample again: the free names are planted.
    const Ran again = bench.Dpkg({"-i", laterDeb});
    ASSERT_EQ(WentThrough(again, intruder), "");
    EXPECT_EQ(Str(bench.State()), "ii");
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    for (int i = 3; i < names.size(); ++i)
        EXPECT_EQ(Str(intruder.At(names[i])), Str(intruder.Planted(i % 2 ? "fifo" : "link")))
            << Str(names[i]);
    for (auto it = added.begin(); it != added.end(); ++it)
        EXPECT_EQ(Str(intruder.At(it.key())), Str(intruder.Planted(it.value()))) << Str(it.key());
    EXPECT_EQ(WentThrough(bench.Dpkg({"--purge", "calbrix"}), intruder), "");
}

// An upgrade from the program folder into the operators' folder that a removed package left:
// while each program runs the intruder links the name that a definition of the bench's own
// goes to to a folder of its own (a move to that name would put the file in there), and the
// .dpkg-old name that the changed sample goes to to its FIFO. Both names are taken when the
// script acts: the definition goes to its .dpkg-old name, the changed sample stays in the
// program folder's backup, and nothing reaches the intruder.
TEST_F(PackageOnABench, AnUpgradeFromTheProgramFolderMovesNothingThroughWhatTheGroupPlanted) {
    ScratchRoot bench;
    ASSERT_TRUE(bench.Ready());
    GroupIntruder intruder(bench);
    ASSERT_EQ(intruder.Failure(), "");
    const QString tests = bench.Path("var/lib/calbrix/Tests");
    const Ran newer = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(WentThrough(newer, intruder), "");
    ASSERT_EQ(WentThrough(bench.Dpkg({"-r", "calbrix"}), intruder), "");
    const QMap<QString, QByteArray> leftBehind = Snapshot(tests);
    QTemporaryDir older;
    ASSERT_TRUE(older.isValid());
    ASSERT_EQ(InstallTheOlderPackageAndChangeIt(bench, older.path()), "");

    intruder.Swap("folder", OlderOwn);
    intruder.Swap("link", OlderEdited + ".dpkg-old");
    const Ran upgrade = bench.Dpkg({"-i", deb_()});
    ASSERT_EQ(WentThrough(upgrade, intruder), "");
    EXPECT_TRUE(upgrade.output.contains("are now in /var/lib/calbrix/Tests:\n    " + OlderOwn +
                                        ".dpkg-old\n"))
        << Str(upgrade.output);
    QMap<QString, QByteArray> expected = leftBehind;
    expected[OlderOwn + ".dpkg-old"] = "1 97\r\n";
    EXPECT_EQ(Snapshot(tests), expected) << Names(Snapshot(tests));
    EXPECT_EQ(Snapshot(bench.Path("usr/lib/calbrix/Tests.dpkg-backup")),
              (QMap<QString, QByteArray>{{OlderEdited, OlderEditedText()}}));
    EXPECT_EQ(WentThrough(bench.Dpkg({"--purge", "calbrix"}), intruder), "");
}

} // namespace
