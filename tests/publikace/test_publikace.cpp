// Publishing samples to an MQTT broker: the payloads, the store and what
// the operator is told on their own, then zq-logger against a real
// mosquitto started by the test (every sample arrives, in order, with the
// data file's values; a broker that goes away and comes back, or freezes;
// kill -9 with the broker down; the last will; a wrong password; TLS with
// and without a client's certificate; a message over the broker's size
// limit; a full store; a port that swallows connections; a broker of MQTT
// 3.1.1 only; a store damaged on disk; two programs with one client id),
// and the line protocol written into a real InfluxDB and read back, channel
// names of every odd kind included.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "BehLoggeru.h"
#include "Cp1250.h"
#include "Dekl.h"
#include "Hlavni.h"
#include "Logger.h"
#include "Mistni.h"
#include "Modalni.h"
#include "Nastaveni.h"
#include "Oznamovatel.h"
#include "Pomocne.h"
#include "Proces.h"
#include "Prubeh.h"
#include "PrubehPublikace.h"
#include "Servery.h"
#include "Simulator.h"
#include "Slozka.h"
#include "Uloziste.h"
#include "Zprava.h"

namespace fs = std::filesystem;
using namespace zqsim;

namespace {

std::vector<QJsonObject> Json(const std::vector<std::string>& zpravy) {
  std::vector<QJsonObject> v;
  for (const std::string& z : zpravy)
    v.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(z)).object());
  return v;
}

// The data lines of a CSV file (header left out), split into fields.
std::vector<QList<QByteArray>> RadkyCsv(const QByteArray& d) {
  std::vector<QList<QByteArray>> v;
  const QList<QByteArray> radky = d.split('\n');
  for (qsizetype i = 1; i < radky.size(); ++i)
    if (!radky[i].trimmed().isEmpty()) v.push_back(radky[i].trimmed().split(';'));
  return v;
}

// When the subscriber had the publisher's first "online", which it says
// once connected (ms since the epoch); -1 while it has not.
int64_t Online(TOdberatel& o) {
  for (const TOdberatel::TZprava& z : o.ZpravySCasem("/stav"))
    if (z.Text == "online") return z.PrijatoMs;
  return -1;
}

// A sample taken after that: handed over to a connected publisher, it
// goes out as new.  The samples taken before may have been stored while it
// was connecting, and go out as historical.
bool PoSpojeni(const QJsonObject& z, int64_t online) {
  return online >= 0 &&
         QDateTime::fromString(z["ts"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch() > online;
}

// How many of those the subscriber has.
int64_t PoSpojeni(TOdberatel& o) {
  const int64_t online = Online(o);
  const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
  return std::count_if(z.begin(), z.end(),
                       [&](const QJsonObject& x) { return PoSpojeni(x, online); });
}

// Channel names (UTF-8) the line protocol cannot carry as they are, and
// the name each has in InfluxDB; the json payload carries them exactly.
const std::vector<std::pair<std::string, std::string>> PodivnaJmena = {
    {"Teplota venku", "Teplota venku"},
    {"a,b=c", "a,b=c"},
    {"\"v uvozovkách\"", "\"v uvozovkách\""},
    {"\\začátek", "\\začátek"},
    {"uvnitř\\,\\ \\=\\\\x", "uvnitř\\,\\ \\=\\\\x"},
    {"konec\\", "konec"},
    {"konec\\\\\\", "konec"},
    {"\\\\", "Ch7"},
    {"", "Ch8"},
    {"tab\tcr\rlf\nff\f", "tab cr lf ff "},
    {"zlom\\\n", "zlom\\ "},
    {"Čidlo č. 3 – Žďár", "Čidlo č. 3 – Žďár"},
};

// A sample of those names, channel i with the value i + 0.25, of a task
// whose name ends in a backslash.
TVzorekZpravy VzorekJmen() {
  TVzorekMereni s;
  s.Poradi = 1;
  s.CasMs = 1796725230123;
  s.BehMs = 1796725200005;
  for (size_t i = 0; i < PodivnaJmena.size(); ++i)
    s.Kanaly.push_back({Cp1250(PodivnaJmena[i].first), std::to_string(i) + ",25",
                        static_cast<double>(i) + 0.25, 0});
  return VzorekZpravy(s, UlohaVTematu(Cp1250("Linka, č. 2\\.zq")));
}

// Flips the bits of the byte at `posun` of a file, as a failing disk might.
void Prevrat(const fs::path& soubor, uint64_t posun) {
  std::fstream f(soubor, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(posun));
  const char c = static_cast<char>(f.get() ^ 0xFF);
  f.seekp(static_cast<std::streamoff>(posun));
  f.put(c);
}

}  // namespace

class TestPublikace : public QObject {
  Q_OBJECT

  QTemporaryDir slozka_;
  std::unique_ptr<TSimulator> sim_;
  std::unique_ptr<TServer> broker_;
  std::unique_ptr<TPort> rezervace_;  // port_, held for the broker's restarts too
  uint16_t port_ = 0;

  fs::path Slozka() const { return fs::path(slozka_.path().toStdString()); }

  // A task for the simulator's LAN converter: a constant, a counter, and a
  // module that never answers; index and error columns.
  void Uloha(const std::string& jmeno, const std::string& soubor, int32_t perioda = 0) {
    TCFG u = UlohaLan(sim_->UdpPort(), 3, soubor);
    TPoleKanal k;
    InitKanaly(k);
    u.Uloha = jmeno;
    u.Perioda = perioda;
    u.Volby = VolbaZahlavi | VolbaIndex | VolbaChyba;
    k[0] = Kanal("Teplota, \"venku\"", 1, 1);
    k[1] = Kanal("Počet", 1, 0, "uint32", 0);
    k[2] = Kanal("Chybí", 9, 0);
    QVERIFY(ZapisCelouUlohu(u, k));
  }

  // The store of client `klient`, beside the settings.
  fs::path Fronta(const std::string& klient) const { return Slozka() / "ZQ_publikace" / klient; }
  // A sample of `kanalu` channels with long names, numbered `poradi`.
  static TVzorekZpravy Vzorek(int kanalu, uint32_t poradi) {
    TVzorekMereni s;
    s.Poradi = static_cast<int32_t>(poradi);
    s.CasMs = 1796721303004;
    s.BehMs = 1796721300000;
    for (int i = 0; i < kanalu; ++i)
      s.Kanaly.push_back({"Kanal s dlouhym jmenem " + std::to_string(i), "123,45", 123.45, 0});
    return VzorekZpravy(s, "L");
  }
  static int64_t TedMs() { return QDateTime::currentMSecsSinceEpoch(); }

  // ZQ_publikace.ini of the program's folder for the test's broker.
  void Publikace(const std::function<void(TNastaveniPublikace&)>& uprava = {}) {
    TNastaveniPublikace n;
    n.Server = "127.0.0.1";
    n.Port = port_;
    n.Tema = "test";
    if (uprava) uprava(n);
    ZapisNastaveniPublikace(CestaVeSlozceProgramu(JmenoNastaveniPublikace), n);
  }

  // The test's broker on port_, with more lines of configuration; false
  // (the reason in chybaBrokeru_) when it does not start.
  bool SpustBroker(const QString& navic = {}) {
    const QString program =
        QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/bin"});
    if (program.isEmpty()) {
      chybaBrokeru_ = "mosquitto is not installed (scripts/zavislosti.sh --testy)";
      return false;
    }
    const QString conf = slozka_.filePath(QStringLiteral("mosquitto.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Started as root, the broker would change to its own user, who cannot
    // read the test's private folder: it stays the test's user.
    const passwd* u = ::getpwuid(::getuid());
    f.write(QStringLiteral("user %1\nlistener %2 127.0.0.1\npersistence false\n")
                .arg(QString::fromUtf8(u ? u->pw_name : "root"))
                .arg(port_)
                .toUtf8());
    f.write(navic.isEmpty() ? "allow_anonymous true\n" : navic.toUtf8());
    f.close();
    broker_ = std::make_unique<TServer>();
    if (broker_->Spust(program, {QStringLiteral("-c"), conf}, port_)) return true;
    chybaBrokeru_ = broker_->Chyba;
    return false;
  }
  QString chybaBrokeru_;

 private slots:
  void initTestCase() {
    QVERIFY(slozka_.isValid());
    NastavMistni(MistniCeske());
  }

  void init() {
    PripravSlozku(Slozka(), {"libWZQ1407.so"});
    sim_ = std::make_unique<TSimulator>();
    sim_->PridejPeriferii(1, 0, {TFormat::Uint32, TPrubeh::Citac, 100, 0, 60, 1, 0});
    sim_->PridejPeriferii(1, 1, {TFormat::Float32, TPrubeh::Konstanta, -12.5, 0, 60, 1, 2});
    QVERIFY(sim_->SpustUdp(0));
    rezervace_ = std::make_unique<TPort>();
    port_ = rezervace_->Cislo();
    QVERIFY(port_ != 0);
  }

  void cleanup() {
    broker_.reset();
    rezervace_.reset();
    sim_.reset();
  }

  // The two payloads of one sample, byte for byte: names and texts in
  // UTF-8 and escaped, a failed read with no value.
  void zpravy() {
    // The value is the acquisition's number, not its text read back: the
    // text shows the channel's decimals only.
    TVzorekMereni s;
    s.Poradi = 3;
    s.CasMs = 1796725230123;
    s.BehMs = 1796725200005;
    s.Kanaly = {{Cp1250("Teplota, \"venku\""), "-12,50", -12.5031, 0},
                {Cp1250("Počet=kusy"), "7", NAN, 20}};
    const TVzorekZpravy v = VzorekZpravy(s, "Linka 1");
    QCOMPARE(
        JsonZpravy(v, true),
        std::string("{\"ts\":\"2026-12-08T10:20:30.123Z\",\"seq\":3,"
                    "\"run\":\"20261208T102000.005Z\",\"task\":\"Linka 1\","
                    "\"historical\":true,\"channels\":["
                    "{\"ch\":0,\"name\":\"Teplota, \\\"venku\\\"\",\"value\":-12.5031,"
                    "\"text\":\"-12,50\",\"status\":0},"
                    "{\"ch\":1,\"name\":\"Po\xC4\x8D\x65t=kusy\",\"value\":null,\"text\":\"7\","
                    "\"status\":20}]}"));
    QCOMPARE(InfluxZpravy(v),
             std::string("zentrolix,task=Linka\\ 1,ch=0,name=Teplota\\,\\ \"venku\" "
                         "value=-12.5031,status=0i 1796725230123000000\n"
                         "zentrolix,task=Linka\\ 1,ch=1,name=Po\xC4\x8D\x65t\\=kusy status=20i "
                         "1796725230123000000\n"));
    TVzorekZpravy zpet;
    QVERIFY(Deserializuj(Serializuj(v), zpet));
    QCOMPARE(JsonZpravy(zpet, true), JsonZpravy(v, true));
    QVERIFY(!Deserializuj(Serializuj(v).substr(0, 20), zpet));
    QCOMPARE(UlohaVTematu(Cp1250("a+b#c/d.zq")), std::string("a_b_c_d"));

    // Quotes, backslashes and control characters in json, read back by a
    // parser.
    QJsonParseError chyba;
    const QJsonDocument d =
        QJsonDocument::fromJson(QByteArray::fromStdString(JsonZpravy(VzorekJmen(), false)), &chyba);
    QCOMPARE(chyba.error, QJsonParseError::NoError);
    QCOMPARE(d["task"].toString(), QStringLiteral("Linka, č. 2\\"));
    const QJsonArray k = d["channels"].toArray();
    QCOMPARE(static_cast<size_t>(k.size()), PodivnaJmena.size());
    for (qsizetype i = 0; i < k.size(); ++i)
      QCOMPARE(k[i]["name"].toString().toStdString(), PodivnaJmena[static_cast<size_t>(i)].first);
  }

  // Settings that turn publishing on but cannot be used are said in Czech,
  // and the password never is; a file holding one is its owner's only.  A
  // client's key must be its owner's only and without a passphrase.
  void nastaveni_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("klic");  // with the certificate "klient.pem" when given
    QTest::addColumn<int>("prava");     // of the key's file
    QTest::addColumn<QByteArray>("obsah");
    QTest::addColumn<QString>("chyba");
    const QByteArray pem = "-----BEGIN PRIVATE KEY-----\n";
    QTest::newRow("fine") << "influx" << 1883 << ""
                          << "" << 0600 << pem << "";
    QTest::newRow("format") << "xml" << 1883 << ""
                            << "" << 0600 << pem
                            << "neznámý formát zpráv \"xml\" (json nebo influx)";
    QTest::newRow("port") << "json" << 70000 << ""
                          << "" << 0600 << pem << "port 70000 mimo rozsah 1 až 65535";
    QTest::newRow("ca") << "json" << 8883 << "chybi.pem"
                        << "" << 0600 << pem << "soubor CA \"chybi.pem\" nelze číst";
    QTest::newRow("client certificate") << "json" << 8883 << "ca.pem"
                                        << "klient.key" << 0600 << pem << "";
    QTest::newRow("key the group reads")
        << "json" << 8883 << "ca.pem"
        << "klient.key" << 0640 << pem
        << "soubor klíče \"klient.key\" mohou číst i jiní uživatelé (práva 0640); povolte jej "
           "jen vlastníkovi: chmod 600";
    QTest::newRow("key under a passphrase")
        << "json" << 8883 << "ca.pem"
        << "klient.key" << 0600 << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----\n")
        << "klíč \"klient.key\" je zašifrovaný heslem; je třeba klíč bez hesla";
    QTest::newRow("certificate without CA")
        << "json" << 8883 << ""
        << "klient.key" << 0600 << pem << "k certifikátu klienta patří i CA, které ověří brokera";
  }
  // A settings file the program may not read (root's 0600 under the
  // service; here a folder in its place, as root reads any file) is said,
  // not taken for none.
  void neciteneNastaveni() {
    const fs::path soubor = Slozka() / "slozka.ini";
    QVERIFY(fs::create_directory(soubor));
    QCOMPARE(QString::fromStdString(Utf8(ChybaNastaveni(PrectiNastaveniPublikace(soubor)))),
             T("soubor nastavení nelze číst (na místě souboru je složka)"));
  }

  void nastaveni() {
    QFETCH(QString, format);
    QFETCH(int, port);
    QFETCH(QString, ca);
    QFETCH(QString, klic);
    QFETCH(int, prava);
    QFETCH(QByteArray, obsah);
    QFETCH(QString, chyba);
    TNastaveniPublikace n;
    n.Server = "broker.example";
    n.Format = format.toStdString();
    n.Port = port;
    n.CA = ca.toStdString();
    n.Uzivatel = "u";
    n.Heslo = "tajne-heslo";
    // Relative names lie in the program's folder.
    for (const char* f : {"ca.pem", "klient.pem"})
      std::ofstream(Slozka() / f) << "-----BEGIN CERTIFICATE-----\n";
    if (!klic.isEmpty()) {
      std::ofstream(Slozka() / klic.toStdString()) << obsah.toStdString();
      QCOMPARE(::chmod((Slozka() / klic.toStdString()).c_str(), static_cast<mode_t>(prava)), 0);
      n.Certifikat = "klient.pem";
      n.Klic = klic.toStdString();
    }
    QCOMPARE(QString::fromStdString(Utf8(ChybaNastaveni(n))), chyba);
    const fs::path soubor = Slozka() / "p.ini";
    ZapisNastaveniPublikace(soubor, n);
    struct stat st {};
    QCOMPARE(::stat(soubor.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    const TNastaveniPublikace zpet = PrectiNastaveniPublikace(soubor);
    QCOMPARE(zpet.Heslo, n.Heslo);
    QCOMPARE(zpet.Port, n.Port);
    QCOMPARE(zpet.Certifikat, n.Certifikat);
    QCOMPARE(zpet.Klic, n.Klic);
  }

  // What the operator reads: a failure once, the same one again only after
  // 5 minutes with its count, at once after a connection that held; a drop
  // at once, then a line a minute with the count.
  void oznamovani() {
    using namespace std::chrono_literals;
    TOznamovatel o;
    const auto t = TOznamovatel::THodiny::time_point{} + 100h;
    auto texty = [&] {
      std::vector<std::string> v;
      for (const TOznameniPublikace& x : o.Posledni()) v.push_back(Utf8(x.Text));
      return v;
    };
    const std::string a = Cp1250("broker odmítl přihlášení (jméno nebo heslo)");
    for (int i = 0; i < 60; ++i) o.Selhani(a, t + i * 5s);  // a retry every 5 s, 5 min
    o.Selhani(Cp1250("broker 1.2.3.4:1883 nepřijímá spojení"), t + 7s);
    o.Selhani(a, t + 301s);
    o.Spojeno();
    o.Selhani(a, t + 302s);
    o.Zahozeno("plno", 62, "hned 62", t);
    o.Zahozeno("plno", 5, "hned 5", t + 10s);
    o.Zahozeno("jinak", 1, "jinak hned 1", t + 11s);
    o.Zahozeno("plno", 7, "hned 7", t + 20s);
    o.Tik(t + 59s);
    o.Tik(t + 60s);
    o.Tik(t + 200s);
    o.Zahozeno("plno", 3, "hned 3", t + 200s);
    QCOMPARE(texty(), (std::vector<std::string>{
                          "broker odmítl přihlášení (jméno nebo heslo)",
                          "broker 1.2.3.4:1883 nepřijímá spojení",
                          "broker odmítl přihlášení (jméno nebo heslo) (znovu 60× od minulého "
                          "hlášení)",
                          "broker odmítl přihlášení (jméno nebo heslo)",
                          "hned 62",
                          "jinak hned 1",
                          "zahozeno dalších vzorků: 12 (plno)",
                          "hned 3",
                      }));
    const std::vector<TOznameniPublikace> v = o.Posledni();
    for (size_t i = 1; i < v.size(); ++i) QVERIFY(v[i].Cislo > v[i - 1].Cislo);
  }

  // A file typed by hand reads the same in UTF-8, with or without a
  // byte-order mark, as in Windows-1250, and stays in its encoding, every
  // line as typed, when the window saves it; every key written is known.
  void rucneNapsana_data() {
    QTest::addColumn<QByteArray>("obsah");
    const std::string text =
        "[MQTT]\r\nServer=mqtt.zavod.local\r\nTéma=závod/hala 2\r\nUživatel=měření\r\n"
        "Formát=influx\r\n";
    QTest::newRow("UTF-8") << QByteArray::fromStdString(text);
    QTest::newRow("UTF-8 with BOM") << QByteArray::fromStdString("\xEF\xBB\xBF" + text);
    QTest::newRow("Windows-1250") << QByteArray::fromStdString(Cp1250(text));
  }
  void rucneNapsana() {
    QFETCH(QByteArray, obsah);
    const fs::path soubor = Slozka() / "rucne.ini";
    std::ofstream(soubor, std::ios::binary | std::ios::trunc) << obsah.toStdString();
    std::vector<std::string> nezname{"-"};
    TNastaveniPublikace n = PrectiNastaveniPublikace(soubor, &nezname);
    QCOMPARE(n.Tema, Cp1250("závod/hala 2"));
    QCOMPARE(n.Uzivatel, Cp1250("měření"));
    QCOMPARE(n.Format, std::string("influx"));
    QVERIFY(nezname.empty());
    n.Heslo = "h";
    ZapisNastaveniPublikace(soubor, n);
    QVERIFY(Obsah(soubor).startsWith(obsah));
    nezname = {"-"};
    QCOMPARE(PrectiNastaveniPublikace(soubor, &nezname).Heslo, std::string("h"));
    QVERIFY(nezname.empty());
  }

  // The store: what was appended survives a reopen; a record torn by a
  // power cut is cut off; acknowledged segments go; the limit drops the
  // oldest segment and counts it.
  void uloziste() {
    // A record made by hand with the catalogue's CRC-32 check value
    // (0xCBF43926 of "123456789": flags "1234", payload "56789"), as every
    // store written so far has them, reads back.
    {
      const fs::path z = Slozka() / "zlaty";
      fs::create_directories(z);
      std::ofstream f(z / "00000001.zqs", std::ios::binary);
      f.write(
          "ZQP1\x05\x00\x00\x00\x26\x39\xF4\xCB"
          "1234"
          "56789",
          21);
      f.close();
      TUloziste u(z, 64 * 1024);
      TMisto m = u.Potvrzeno(), dalsi;
      std::string d;
      uint32_t priznaky = 0;
      QVERIFY(u.Cti(m, d, priznaky, dalsi));
      QCOMPARE(d, std::string("56789"));
      QCOMPARE(priznaky, uint32_t{0x34333231});
    }
    const fs::path s = Slozka() / "fronta";
    const std::string zaznam(1000, 'x');
    TMisto konecPrvnich;
    {
      TUloziste u(s, 64 * 1024);  // segments of 16 KiB
      for (int i = 0; i < 40; ++i) QVERIFY(u.Pridej(zaznam, i % 2));
      QCOMPARE(u.Cekajicich(), uint64_t{40});
      TMisto m = u.Potvrzeno(), dalsi;
      std::string d;
      uint32_t priznaky = 7;
      for (int i = 0; i < 20; ++i) {
        QVERIFY(u.Cti(m, d, priznaky, dalsi));
        QCOMPARE(d, zaznam);
        QCOMPARE(priznaky, static_cast<uint32_t>(i % 2));
        u.Potvrd(m, dalsi);
        m = dalsi;
      }
      konecPrvnich = m;
      QCOMPARE(u.Cekajicich(), uint64_t{20});
      u.Zajisti();
    }
    // Half a record at the end of the last segment, as a power cut leaves it.
    fs::path posledni;
    for (const auto& e : fs::directory_iterator(s))
      if (e.path().extension() == ".zqs" && e.path() > posledni) posledni = e.path();
    {
      std::ofstream f(posledni, std::ios::app | std::ios::binary);
      f.write("ZQP1\x10\x00\x00\x00", 8);
    }
    {
      TUloziste u(s, 64 * 1024);
      QCOMPARE(u.Cekajicich(), uint64_t{20});
      QCOMPARE(u.Odriznuto(), uint64_t{8});
      QCOMPARE(u.Potvrzeno(), konecPrvnich);
      // Past the limit: the oldest segment, not yet acknowledged, goes.
      for (int i = 0; i < 60; ++i) QVERIFY(u.Pridej(zaznam, 0));
      QVERIFY(u.Bajtu() <= 64 * 1024);
      QVERIFY(u.Zahozeno() > 0);
      QCOMPARE(u.Cekajicich() + u.Zahozeno(), uint64_t{80});
    }
    // A record damaged while the store is open is checked again when read:
    // skipped and counted once, never handed out, and the acknowledgements
    // go on over it.
    const fs::path s2 = Slozka() / "poskozena";
    TUloziste u(s2, 64 * 1024);
    for (char c : std::string("abcde")) QVERIFY(u.Pridej(std::string(100, c), 0));
    Prevrat(s2 / "00000001.zqs", 2 * 116 + 16 + 50);
    std::string precteno, d;
    uint32_t priznaky = 0;
    for (int kolo = 0; kolo < 2; ++kolo) {  // the second as after a reconnect
      TMisto m, dalsi;
      for (int i = 0; i < 10 && u.Cti(m, d, priznaky, dalsi); ++i) {
        QCOMPARE(d.size(), size_t{100});
        precteno += d[0];
        if (kolo == 0) u.Potvrd(m, dalsi);
        m = dalsi;
      }
    }
    QCOMPARE(precteno, std::string("abde"));
    QCOMPARE(u.Preskoceno(), uint64_t{1});
    QCOMPARE(u.Cekajicich(), uint64_t{0});
    QCOMPARE(u.Potvrzeno(), (TMisto{1, 5 * 116}));
  }

  // Every sample of a run arrives, in order, with the data file's texts,
  // values and statuses, and goes out as new once the publisher is
  // connected (those taken before may go out as historical, all ahead of
  // the new ones); the state is "online" while measuring and "offline"
  // after the clean stop.
  void vzorkyDorazi() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace();
    Uloha("Linka.zq", "d.csv");
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    // Stopped once three samples taken while connected have come (or,
    // never connected, after 30 s).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const TBeh b = Spust({"Linka.zq"}, [&](int) {
      return PoSpojeni(o) >= 3 || std::chrono::steady_clock::now() > limit;
    });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(PoSpojeni(o) >= 3, b.Chyby.c_str());
    QVERIFY2(b.Vystup.find("; publikace: odesláno ") != std::string::npos, b.Vystup.c_str());
    const std::vector<QList<QByteArray>> csv = RadkyCsv(Obsah(Slozka() / "d.csv"));
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= csv.size(); }, 10000));
    const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
    QCOMPARE(z.size(), csv.size());
    const int64_t online = Online(o);
    bool novy = false;
    for (size_t i = 0; i < z.size(); ++i) {
      QCOMPARE(csv[i].size(), qsizetype{5});
      QCOMPARE(z[i]["seq"].toInt(), csv[i][0].toInt());
      QCOMPARE(z[i]["task"].toString(), QStringLiteral("Linka"));
      const bool historicky = z[i]["historical"].toBool();
      if (PoSpojeni(z[i], online)) QVERIFY2(!historicky, qPrintable(QString::number(i)));
      // Historical ones only ahead of the first new one.
      QVERIFY2(!historicky || !novy, qPrintable(QString::number(i)));
      novy = novy || !historicky;
      const QJsonArray k = z[i]["channels"].toArray();
      QCOMPARE(k.size(), 3);
      const uint32_t bity = csv[i][1].toUInt();
      for (int c = 0; c < 3; ++c) {
        const QJsonObject ch = k[c].toObject();
        QCOMPARE(ch["status"].toInt() != 0, ((bity >> c) & 1) != 0);
        // A failed read is compared by its status: the file may repeat an
        // old value where the message has none.
        if (ch["status"].toInt() != 0) {
          QVERIFY(ch["value"].isNull());
          continue;
        }
        QCOMPARE(ch["text"].toString().toUtf8(), csv[i][2 + c]);
        QCOMPARE(ch["value"].toDouble(),
                 QString::fromUtf8(csv[i][2 + c]).replace(',', '.').toDouble());
      }
    }
    QVERIFY(QTest::qWaitFor([&] { return o.Posledni("/stav") == "offline"; }, 5000));
    QCOMPARE(o.Zpravy("/stav").front(), std::string("online"));
  }

  // A broker away for 10 s in the middle of a run: every sample number
  // arrives, in order, those taken while it was away marked historical.
  void vypadekBrokeru() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace();
    Uloha("V.zq", "v.csv");
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    int vypadekOd = 0, vypadekDo = 0;
    // Some 20 s as a rule; 90 s is for a publisher that never connects.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    const TBeh b = Spust({"V.zq"}, [&](int n) {
      // Away once a sample taken while connected has come.
      if (!vypadekOd && n >= 2 && PoSpojeni(o) >= 1) {
        broker_->Zastav();
        vypadekOd = n;
      }
      if (vypadekOd && !vypadekDo && n >= vypadekOd + 10) {
        if (!SpustBroker()) qWarning("%s", qPrintable(chybaBrokeru_));
        vypadekDo = n;
      }
      return (vypadekDo && n >= vypadekDo + 4) || std::chrono::steady_clock::now() > limit;
    });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(vypadekDo > 0, b.Chyby.c_str());
    const int64_t online = Online(o);
    const int vzorku = static_cast<int>(RadkyCsv(Obsah(Slozka() / "v.csv")).size());
    QVERIFY(QTest::qWaitFor(
        [&] {
          const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
          return !z.empty() && z.back()["seq"].toInt() == vzorku;
        },
        15000));
    // In order, each number at least once (a copy may come twice).
    std::vector<int> poradi;
    for (const QJsonObject& z : Json(o.Zpravy("/data"))) {
      const int seq = z["seq"].toInt();
      if (!poradi.empty() && seq <= poradi.back()) continue;
      QCOMPARE(seq, poradi.empty() ? 1 : poradi.back() + 1);
      poradi.push_back(seq);
      // Taken while the broker was away: historical.
      if (seq > vypadekOd + 1 && seq < vypadekDo)
        QVERIFY2(z["historical"].toBool(), qPrintable(QString::number(seq)));
      if (seq < vypadekOd && PoSpojeni(z, online)) QVERIFY(!z["historical"].toBool());
    }
    QCOMPARE(static_cast<int>(poradi.size()), vzorku);
  }
  // Bad settings are said, and so is, once, what the file holds that nobody
  // reads; the measurement goes on without publishing.
  void chybnaNastaveni() {
    std::ofstream(CestaVeSlozceProgramu(JmenoNastaveniPublikace), std::ios::binary)
        << "[MQTT]\r\nServer=127.0.0.1\r\nPort=1\r\nTema=test\r\nFormát=xml\r\n"
           "[Publikace]\r\nServer=x\r\n";
    Uloha("N.zq", "n.csv");
    const TBeh b = Spust({"N.zq"}, [](int n) { return n >= 2; });
    QCOMPARE(b.Kod, LoggerOk);
    for (const char* zprava :
         {"zq-logger: ZQ_publikace.ini: neznámý klíč [MQTT] Tema (překlep?)\n",
          "zq-logger: ZQ_publikace.ini: neznámá sekce [Publikace] (překlep?)\n",
          "zq-logger: Publikace vypnuta: neznámý formát zpráv \"xml\" (json nebo influx)"}) {
      const size_t kde = b.Chyby.find(zprava);
      QVERIFY2(kde != std::string::npos && b.Chyby.find(zprava, kde + 1) == std::string::npos,
               b.Chyby.c_str());
    }
    QVERIFY(b.Vystup.find("publikace:") == std::string::npos);
    QVERIFY(RadkyCsv(Obsah(Slozka() / "n.csv")).size() >= 2);
  }

  // A wrong password: the broker's refusal is said once however often it
  // is retried (the password never), the samples wait in the store, the
  // data file is written as ever.
  void chybneHeslo() {
    const QString hesla = slozka_.filePath(QStringLiteral("hesla"));
    QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_passwd"),
                               {"-b", "-c", hesla, "mereni", "spravne"}),
             0);
    QVERIFY2(SpustBroker(QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(hesla)),
             qPrintable(chybaBrokeru_));
    Publikace([](TNastaveniPublikace& n) {
      n.Uzivatel = "mereni";
      n.Heslo = "spatne-heslo";
    });
    Uloha("H.zq", "h.csv");
    // The attempts as the broker saw them: retried after 1, 2, 4 s.
    auto pokusu = [&] { return broker_->Vystup().count("New connection from"); };
    const TBeh b = Spust({"H.zq"}, [&](int n) { return n >= 3 && (pokusu() >= 4 || n >= 30); });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(pokusu() >= 4, broker_->Vystup().constData());
    QVERIFY2(b.Chyby == "zq-logger: publikace: broker odmítl přihlášení (jméno nebo heslo)\n",
             b.Chyby.c_str());
    QVERIFY(b.Vystup.find("spatne-heslo") == std::string::npos);
    const size_t vzorku = RadkyCsv(Obsah(Slozka() / "h.csv")).size();
    QVERIFY(vzorku >= 3);
    QVERIFY2(b.Vystup.find("; publikace: odesláno 0, čeká " + std::to_string(vzorku) +
                           ", zahozeno 0") != std::string::npos,
             b.Vystup.c_str());
  }

  // TLS to a broker whose certificate a CA of the test's signed; then to
  // one that requires a client's certificate: accepted with it, refused
  // without, and a key others can read refused before any connection.
  void tls() {
    auto openssl = [&](const QStringList& a) {
      QProcess p;
      p.setWorkingDirectory(slozka_.path());
      p.start(QStringLiteral("openssl"), a);
      return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    const QString san = slozka_.filePath(QStringLiteral("san.cnf"));
    QFile f(san);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    f.close();
    QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=Zkusebni CA", "-keyout", "ca.key", "-out", "ca.pem"}));
    for (const QString jmeno : {"server", "klient"}) {
      QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj",
                       jmeno == "server" ? "/CN=127.0.0.1" : "/CN=linka1", "-keyout",
                       jmeno + ".key", "-out", jmeno + ".csr"}));
      QVERIFY(openssl({"x509", "-req", "-in", jmeno + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                       "-CAcreateserial", "-days", "2", "-extfile", san, "-out", jmeno + ".pem"}));
    }
    const QString d = slozka_.path() + u'/';
    const QString tlsBrokeru =
        QStringLiteral("cafile %1ca.pem\ncertfile %1server.pem\nkeyfile %1server.key\n").arg(d);
    QVERIFY2(SpustBroker(QStringLiteral("allow_anonymous true\n") + tlsBrokeru),
             qPrintable(chybaBrokeru_));
    Publikace([&](TNastaveniPublikace& n) { n.CA = (d + "ca.pem").toStdString(); });
    Uloha("T.zq", "t.csv");
    {
      TOdberatel o(port_, "test/#", (d + "ca.pem").toStdString());
      QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
      const TBeh b = Spust({"T.zq"}, [](int n) { return n >= 3; });
      QCOMPARE(b.Kod, LoggerOk);
      const size_t vzorku = RadkyCsv(Obsah(Slozka() / "t.csv")).size();
      QVERIFY2(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= vzorku; }, 10000),
               b.Chyby.c_str());
    }

    // A broker that requires a client's certificate on its TLS port; the
    // subscriber uses a plain one.
    const TPort drzeny;
    const uint16_t prosty = drzeny.Cislo();
    QVERIFY2(SpustBroker(QStringLiteral("require_certificate true\nallow_anonymous true\n") +
                         tlsBrokeru + QStringLiteral("listener %1 127.0.0.1\n").arg(prosty)),
             qPrintable(chybaBrokeru_));
    // The broker opens its second port a moment after the first.
    QVERIFY(Nasloucha(prosty, 5000));
    TOdberatel o(prosty, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    QFile::remove(slozka_.filePath(QStringLiteral("t.csv")));
    TBeh b = Spust({"T.zq"}, [](int n) { return n >= 3; });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(b.Chyby == "zq-logger: publikace: broker 127.0.0.1:" + std::to_string(port_) +
                            " ukončil spojení, aniž je přijal; možná žádá certifikát klienta\n",
             b.Chyby.c_str());
    QVERIFY(o.Zpravy("/data").empty());

    // Relative to the program's folder, as CA may be too.
    Publikace([&](TNastaveniPublikace& n) {
      n.CA = "ca.pem";
      n.Certifikat = "klient.pem";
      n.Klic = "klient.key";
    });
    QCOMPARE(::chmod((Slozka() / "klient.key").c_str(), 0644), 0);
    QFile::remove(slozka_.filePath(QStringLiteral("t.csv")));
    b = Spust({"T.zq"}, [](int n) { return n >= 2; });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(b.Chyby.find("zq-logger: Publikace vypnuta: soubor klíče \"klient.key\" mohou číst i "
                          "jiní uživatelé (práva 0644)") != std::string::npos,
             b.Chyby.c_str());
    QVERIFY(RadkyCsv(Obsah(Slozka() / "t.csv")).size() >= 2);

    QCOMPARE(::chmod((Slozka() / "klient.key").c_str(), 0600), 0);
    QFile::remove(slozka_.filePath(QStringLiteral("t.csv")));
    b = Spust({"T.zq"}, [](int n) { return n >= 3; });
    QCOMPARE(b.Kod, LoggerOk);
    QVERIFY2(b.Chyby.empty(), b.Chyby.c_str());
    const size_t vzorku = RadkyCsv(Obsah(Slozka() / "t.csv")).size();
    QVERIFY2(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= vzorku; }, 10000),
             b.Vystup.c_str());
  }

  // A store an earlier run left, damaged on disk: a record with a flipped
  // byte and a position inside a record.  The records after the position
  // go out once each, historical (whatever the connection was when they
  // were stored), the damaged one never; the skip is said once.
  void poskozenaFronta() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace([](TNastaveniPublikace& n) { n.Klient = "fronta-zkouska"; });
    Uloha("P.zq", "p.csv");
    const fs::path fronta = Slozka() / "ZQ_publikace" / "fronta-zkouska";
    std::vector<TMisto> zaznamy;  // where records 1 to 12 begin
    {
      TUloziste u(fronta, uint64_t{256} << 20);
      TVzorekMereni v;
      v.BehMs = 1796725200005;
      for (uint32_t i = 1; i <= 12; ++i) {
        v.Poradi = static_cast<int32_t>(i);
        v.CasMs = v.BehMs + i * 1000;
        v.Kanaly = {{"A", std::to_string(i), static_cast<double>(i), 0}};
        QVERIFY(u.Pridej(Serializuj(VzorekZpravy(v, "P")), 0));
      }
      TMisto m, dalsi;
      std::string d;
      uint32_t priznaky = 0;
      for (int i = 0; i < 12 && u.Cti(m, d, priznaky, dalsi); ++i) {
        zaznamy.push_back(m);
        if (i < 4) u.Potvrd(m, dalsi);
        m = dalsi;
      }
      QCOMPARE(zaznamy.size(), size_t{12});
    }
    // Records 1 to 4 acknowledged, the position pointing inside record 4.
    {
      std::ofstream f(fronta / "pozice", std::ios::trunc);
      f << zaznamy[3].Segment << " " << zaznamy[3].Posun + 7 << "\n";
    }
    Prevrat(fronta / "00000001.zqs", (zaznamy[7].Posun + zaznamy[8].Posun) / 2);
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    const TBeh b = Spust({"P.zq"}, [](int n) { return n >= 3; });
    QCOMPARE(b.Kod, LoggerOk);
    const size_t vzorku = RadkyCsv(Obsah(Slozka() / "p.csv")).size();
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= 7 + vzorku; }, 10000));
    std::vector<int> drivejsi;
    for (const QJsonObject& z : Json(o.Zpravy("/data"))) {
      if (z["run"].toString() != QStringLiteral("20261208T102000.005Z")) continue;
      QVERIFY(z["historical"].toBool());
      drivejsi.push_back(z["seq"].toInt());
    }
    QCOMPARE(drivejsi, (std::vector<int>{5, 6, 7, 9, 10, 11, 12}));
    const std::string text = "zq-logger: publikace: ve frontě \"" + fronta.string() +
                             "\" přeskočeno poškozených záznamů: 1\n";
    const size_t kde = b.Chyby.find(text);
    QVERIFY2(kde != std::string::npos, b.Chyby.c_str());
    QVERIFY2(b.Chyby.find(text, kde + 1) == std::string::npos, b.Chyby.c_str());
  }

  // Two loggers with one client id share a store's folder: the second
  // says so and publishes nothing while its measurement goes on, the first
  // is not disturbed; when the first ends, the second takes the store over.
  void dvaProgramy() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace([](TNastaveniPublikace& n) { n.Klient = "spolecny"; });
    const std::string ini = (Slozka() / JmenoNastaveniPublikace).string();
    Uloha("A.zq", (Slozka() / "a.csv").string());
    Uloha("B.zq", (Slozka() / "b.csv").string());
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    TProces a({"--publikace", ini, (Slozka() / "A.zq").string()});
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/A/data").size() >= 2; }, 10000));
    TProces b({"--publikace", ini, (Slozka() / "B.zq").string()});
    QVERIFY2(b.Cekej(b.chyby,
                     "zq-logger: publikace: frontu \"" +
                         (Slozka() / "ZQ_publikace" / "spolecny").string() +
                         "\" používá jiný program, který publikuje se stejným ID klienta; tento "
                         "program nepublikuje, dokud ji neuvolní\n",
                     10000),
             b.Chyby.c_str());
    const size_t odA = o.Zpravy("/A/data").size();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return RadkyCsv(Obsah(Slozka() / "b.csv")).size() >= 3 &&
                 o.Zpravy("/A/data").size() >= odA + 3;
        },
        15000));
    QVERIFY(o.Zpravy("/B/data").empty());
    kill(a.pid, SIGTERM);
    QCOMPARE(a.Skonci(10000), LoggerOk);
    TProces::Vyprazdni(a.chyby, a.Chyby);
    QVERIFY2(a.Chyby.find("publikace") == std::string::npos, a.Chyby.c_str());
    QVERIFY(QTest::qWaitFor([&] { return !o.Zpravy("/B/data").empty(); }, 10000));
    kill(b.pid, SIGTERM);
    QCOMPARE(b.Skonci(10000), LoggerOk);
  }

  // kill -9 of a connected logger: the broker gives its last will
  // ("offline").  kill -9 of one that stores while the broker is down: the
  // next run sends what it stored, marked historical, before its own.
  void kill9() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace();
    const std::string ini = (Slozka() / JmenoNastaveniPublikace).string();
    const std::string uloha = (Slozka() / "K.zq").string();
    Uloha("K.zq", (Slozka() / "k.csv").string());
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    {
      TProces p({"--publikace", ini, uloha});
      QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= 2; }, 10000));
      QCOMPARE(o.Posledni("/stav"), std::string("online"));
      kill(p.pid, SIGKILL);
      QCOMPARE(p.Skonci(5000), 128 + SIGKILL);
    }
    QVERIFY(QTest::qWaitFor([&] { return o.Posledni("/stav") == "offline"; }, 5000));

    broker_->Zastav();
    const int pred = static_cast<int>(RadkyCsv(Obsah(Slozka() / "k.csv")).size());
    int vzorkuBezBrokeru = 0;
    {
      TProces p({"--publikace", ini, "--pokracovat", uloha});
      QVERIFY(QTest::qWaitFor(
          [&] { return static_cast<int>(RadkyCsv(Obsah(Slozka() / "k.csv")).size()) >= pred + 3; },
          10000));
      kill(p.pid, SIGKILL);
      QCOMPARE(p.Skonci(5000), 128 + SIGKILL);
      vzorkuBezBrokeru = static_cast<int>(RadkyCsv(Obsah(Slozka() / "k.csv")).size()) - pred;
    }
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 10000));
    {
      TProces p({"--publikace", ini, "--pokracovat", uloha});
      QVERIFY(QTest::qWaitFor([&] { return o.Posledni("/stav") == "online"; }, 10000));
      QVERIFY(QTest::qWaitFor(
          [&] { return o.Zpravy("/data").size() >= 2u + vzorkuBezBrokeru + 2u; }, 15000));
      kill(p.pid, SIGTERM);
      QCOMPARE(p.Skonci(10000), LoggerOk);
    }
    // The run without the broker: its samples, historical, every one that
    // was handed over before the kill.  The kill may fall between a sample's
    // line in the file and its hand-over (or inside that line): the promise
    // allows that one sample to be lost.
    std::map<QString, std::vector<const QJsonObject*>> behy;
    const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
    for (const QJsonObject& x : z) behy[x["run"].toString()].push_back(&x);
    QCOMPARE(behy.size(), size_t{3});
    const QString beh2 = std::next(behy.begin())->first;
    std::set<int> cisla;
    for (const QJsonObject* x : behy[beh2]) {
      QVERIFY((*x)["historical"].toBool());
      cisla.insert((*x)["seq"].toInt());
    }
    QVERIFY2(static_cast<int>(cisla.size()) >= vzorkuBezBrokeru - 1,
             qPrintable(QStringLiteral("%1 of %2").arg(cisla.size()).arg(vzorkuBezBrokeru)));
    QCOMPARE(*cisla.begin(), 1);
    QCOMPARE(*cisla.rbegin(), static_cast<int>(cisla.size()));
    QVERIFY(QTest::qWaitFor([&] { return o.Posledni("/stav") == "offline"; }, 5000));
  }

  // A broker that freezes (SIGSTOP: its connections stay open, nothing is
  // answered) is noticed within seconds, not after the keep-alive's minute;
  // the samples taken meanwhile go out historical once it runs again, none
  // lost, through a kill -9 of the logger and its restart while the broker
  // is still frozen.
  void zamrzlyBroker() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace();
    const std::string ini = (Slozka() / JmenoNastaveniPublikace).string();
    const std::string uloha = (Slozka() / "F.zq").string();
    const fs::path csv = Slozka() / "f.csv";
    Uloha("F.zq", csv.string());
    auto radku = [&] { return RadkyCsv(Obsah(csv)).size(); };
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    int64_t zmrazeno = 0, zjisteno = 0, rozmrazeno = 0;
    size_t radkuBehu1 = 0;
    {
      TProces p({"--publikace", ini, uloha});
      QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= 2; }, 10000));
      broker_->Zmraz();
      zmrazeno = TedMs();
      QVERIFY2(p.Cekej(p.chyby, " do 5 s; spojení se ruší a naváže znovu\n", 15000),
               p.Chyby.c_str());
      zjisteno = TedMs();
      // A sample a second, each unacknowledged 5 s: within seconds.
      QVERIFY2(zjisteno - zmrazeno <= 9000, qPrintable(QString::number(zjisteno - zmrazeno)));
      const size_t n = radku();
      QVERIFY(QTest::qWaitFor([&] { return radku() >= n + 2; }, 10000));
      kill(p.pid, SIGKILL);
      QCOMPARE(p.Skonci(5000), 128 + SIGKILL);
      radkuBehu1 = radku();
    }
    {
      TProces p({"--publikace", ini, "--pokracovat", uloha});
      QVERIFY(QTest::qWaitFor([&] { return radku() >= radkuBehu1 + 2; }, 10000));
      broker_->Rozmraz();
      rozmrazeno = TedMs();
      // Everything stored has gone once a sample of the second run comes
      // as new.
      QVERIFY(QTest::qWaitFor(
          [&] {
            const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
            return z.size() > 2 && !z.back()["historical"].toBool() &&
                   z.back()["run"] != z.front()["run"];
          },
          30000));
      kill(p.pid, SIGTERM);
      QCOMPARE(p.Skonci(10000), LoggerOk);
    }
    const std::vector<QJsonObject> z = Json(o.Zpravy("/data"));
    std::vector<QString> behy;
    std::map<QString, std::map<int, std::vector<const QJsonObject*>>> kopie;
    for (const QJsonObject& x : z) {
      const QString beh = x["run"].toString();
      if (std::find(behy.begin(), behy.end(), beh) == behy.end()) behy.push_back(beh);
      auto& k = kopie[beh];
      // In order: a number comes after those before it, or again.
      if (!k.empty() && !k.count(x["seq"].toInt()))
        QCOMPARE(x["seq"].toInt(), k.rbegin()->first + 1);
      k[x["seq"].toInt()].push_back(&x);
    }
    QCOMPARE(behy.size(), size_t{2});
    // None lost (the kill may take the sample being handed over).
    const auto& beh1 = kopie[behy[0]];
    QCOMPARE(beh1.begin()->first, 1);
    QCOMPARE(static_cast<size_t>(beh1.rbegin()->first), beh1.size());
    QVERIFY2(beh1.size() + 1 >= radkuBehu1,
             qPrintable(QStringLiteral("%1 of %2").arg(beh1.size()).arg(radkuBehu1)));
    const auto& beh2 = kopie[behy[1]];
    QCOMPARE(beh2.begin()->first, 1);
    QCOMPARE(beh2.size(), radku() - radkuBehu1);
    QCOMPARE(static_cast<size_t>(beh2.rbegin()->first), beh2.size());
    auto cas = [](const QJsonObject* x) {
      return QDateTime::fromString((*x)["ts"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    };
    for (const auto* beh : {&beh1, &beh2})
      for (const auto& [seq, k] : *beh) {
        const int64_t ts = cas(k.front());
        const bool historicka = std::any_of(
            k.begin(), k.end(), [](const auto* x) { return (*x)["historical"].toBool(); });
        const bool nova = std::any_of(k.begin(), k.end(),
                                      [](const auto* x) { return !(*x)["historical"].toBool(); });
        // Not delivered while new: marked.  A copy handed to the frozen
        // broker's socket before the link counted dead may come unmarked as
        // well, late; none taken after that.
        if (ts > zmrazeno && (beh == &beh1 || ts < rozmrazeno))
          QVERIFY2(historicka, qPrintable(QString::number(seq)));
        if (ts > zjisteno && (beh == &beh1 || ts < rozmrazeno))
          QVERIFY2(!nova, qPrintable(QString::number(seq)));
      }
  }

  // A message over the broker's message_size_limit: the acknowledgement of
  // MQTT 5 says the broker refused it.  Counted as dropped and said, never
  // as sent, not retried, and the samples behind it flow.
  void prilisVelkaZprava() {
    QVERIFY2(SpustBroker(QStringLiteral("allow_anonymous true\nmessage_size_limit 4096\n")),
             qPrintable(chybaBrokeru_));
    Publikace([](TNastaveniPublikace& n) { n.Klient = "velka"; });
    {
      // A sample of 256 channels an earlier run left in the store.
      TUloziste u(Fronta("velka"), 256u << 20);
      QVERIFY(u.Pridej(Serializuj(Vzorek(256, 999)), 0));
      u.Zajisti();
    }
    Uloha("L.zq", "l.csv");
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    const TBeh b = Spust({"L.zq"}, [](int n) { return n >= 3; });
    QCOMPARE(b.Kod, LoggerOk);
    const size_t vzorku = RadkyCsv(Obsah(Slozka() / "l.csv")).size();
    QVERIFY2(
        b.Chyby.find("zq-logger: publikace: vzorek 999 zahozen (zpráva má ") != std::string::npos,
        b.Chyby.c_str());
    QVERIFY2(b.Chyby.find(" bajtů): zpráva je větší, než broker přijímá (u mosquitto "
                          "message_size_limit nebo max_packet_size)\n") != std::string::npos,
             b.Chyby.c_str());
    QVERIFY2(b.Vystup.find("; publikace: odesláno " + std::to_string(vzorku) +
                           ", čeká 0, zahozeno 1\n") != std::string::npos,
             b.Vystup.c_str());
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= vzorku; }, 5000));
    int seq = 0;
    for (const QJsonObject& x : Json(o.Zpravy("/data"))) QCOMPARE(x["seq"].toInt(), ++seq);
    QCOMPARE(static_cast<size_t>(seq), vzorku);
  }

  // The store's limit reached while the broker is away: the drop is said on
  // standard error as it happens, once, not only in the closing summary.
  void zahozeniHned() {
    Publikace([](TNastaveniPublikace& n) {
      n.Klient = "plna";
      n.FrontaMB = 1;
    });
    {
      // Filled to a few hundred bytes below its limit: one of the logger's
      // first samples drops the oldest segment.
      constexpr uint64_t Limit = 1u << 20;
      TUloziste u(Fronta("plna"), Limit);
      const std::string kilo = Serializuj(Vzorek(8, 1)), malo = Serializuj(Vzorek(1, 2));
      while (u.Bajtu() + kilo.size() + 700 < Limit) QVERIFY(u.Pridej(kilo, 0));
      while (u.Bajtu() + malo.size() + 500 < Limit) QVERIFY(u.Pridej(malo, 0));
      QCOMPARE(u.Zahozeno(), uint64_t{0});
      u.Zajisti();
    }
    const std::string uloha = (Slozka() / "Z.zq").string();
    Uloha("Z.zq", (Slozka() / "z.csv").string());
    TProces p({"--publikace", (Slozka() / JmenoNastaveniPublikace).string(), uloha});
    const std::string radek =
        "zq-logger: publikace: fronta na disku je plná (limit 1 MB): zahozeno nejstarších vzorků: ";
    QVERIFY2(p.Cekej(p.chyby, radek, 20000), p.Chyby.c_str());
    QVERIFY(p.Cekej(p.chyby, "\n", 1000));
    const size_t i = p.Chyby.find(radek) + radek.size();
    const std::string pocet = p.Chyby.substr(i, p.Chyby.find('\n', i) - i);
    kill(p.pid, SIGTERM);
    QCOMPARE(p.Skonci(10000), LoggerOk);
    QVERIFY(p.Cekej(p.vystup, "; publikace:", 2000));
    TProces::Vyprazdni(p.chyby, p.Chyby);
    QVERIFY2(p.Vystup.find(", zahozeno " + pocet + "\n") != std::string::npos, p.Vystup.c_str());
    QCOMPARE(p.Chyby.find(radek, i), std::string::npos);
  }

  // A broker's port that swallows connection attempts: the exit still keeps
  // to 5 s (from outside with a second to spare), the samples kept.
  void konecPriPolykani() {
    TPolykac polykac;
    QVERIFY(polykac.Port != 0);
    QVERIFY(!Nasloucha(polykac.Port, 300));
    port_ = polykac.Port;
    Publikace();
    const std::string uloha = (Slozka() / "E.zq").string();
    Uloha("E.zq", (Slozka() / "e.csv").string());
    TProces p({"--publikace", (Slozka() / JmenoNastaveniPublikace).string(), uloha});
    QVERIFY2(p.Cekej(p.vystup, "vzorek 2:", 10000), p.Vystup.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    kill(p.pid, SIGTERM);
    QCOMPARE(p.Skonci(15000), LoggerOk);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    QVERIFY2(ms <= 6000, qPrintable(QString::number(ms)));
    QVERIFY(p.Cekej(p.vystup, "; publikace: odesláno 0, čeká ", 2000));
  }

  // A broker of MQTT 3.1.1 only, which refuses version 5: spoken to in
  // 3.1.1 at once, said once, and every sample arrives.
  void mqtt311() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    TBroker311 stary(port_);
    Publikace([&](TNastaveniPublikace& n) { n.Port = stary.Port; });
    const std::string uloha = (Slozka() / "S.zq").string();
    Uloha("S.zq", (Slozka() / "s.csv").string());
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    TProces p({"--publikace", (Slozka() / JmenoNastaveniPublikace).string(), uloha});
    // Waited for with the test's events served: the broker in front is
    // the test's.
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= 3; }, 15000));
    kill(p.pid, SIGTERM);
    QCOMPARE(p.Skonci(10000), LoggerOk);
    TProces::Vyprazdni(p.vystup, p.Vystup);
    TProces::Vyprazdni(p.chyby, p.Chyby);
    QVERIFY(stary.Verze.size() >= 2);
    QCOMPARE(stary.Verze[0], 5);
    QCOMPARE(stary.Verze[1], 4);
    const std::string zprava =
        "zq-logger: publikace: broker 127.0.0.1:" + std::to_string(stary.Port) +
        " nepodporuje MQTT 5, spojení přes MQTT 3.1.1: zprávu, kterou broker "
        "odmítne (např. větší než jeho limit), tak nelze poznat a počítá se "
        "jako odeslaná\n";
    QVERIFY2(p.Chyby == zprava, p.Chyby.c_str());
    const size_t vzorku = RadkyCsv(Obsah(Slozka() / "s.csv")).size();
    QVERIFY2(p.Vystup.find("; publikace: odesláno " + std::to_string(vzorku) +
                           ", čeká 0, zahozeno 0\n") != std::string::npos,
             p.Vystup.c_str());
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= vzorku; }, 5000));
  }

  // The line protocol written into a real InfluxDB and read back: the
  // values and statuses equal the data file's.
  void influxDb() {
    if (TInflux::Program().isEmpty())
      QSKIP("influxd is not installed (scripts/zavislosti.sh --testy)");
    TInflux db;
    QVERIFY2(db.Spust(slozka_.filePath(QStringLiteral("influx"))), qPrintable(db.Chyba));

    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    Publikace([](TNastaveniPublikace& n) { n.Format = "influx"; });
    Uloha("I.zq", "i.csv");
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    QCOMPARE(Spust({"I.zq"}, [](int n) { return n >= 3; }).Kod, LoggerOk);
    const std::vector<QList<QByteArray>> csv = RadkyCsv(Obsah(Slozka() / "i.csv"));
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= csv.size(); }, 10000));
    for (const std::string& z : o.Zpravy("/data"))
      QCOMPARE(db.Zapis(QByteArray::fromStdString(z)).first, 204);
    for (int ch = 0; ch < 3; ++ch) {
      const auto [kod, telo] =
          db.Dotaz(QStringLiteral("SELECT value, status FROM zentrolix WHERE ch='%1' ORDER BY time")
                       .arg(ch));
      QCOMPARE(kod, 200);
      const QJsonArray radky =
          QJsonDocument::fromJson(telo)["results"][0]["series"][0]["values"].toArray();
      QCOMPARE(static_cast<size_t>(radky.size()), csv.size());
      for (size_t i = 0; i < csv.size(); ++i) {
        QCOMPARE(csv[i].size(), qsizetype{5});
        const QJsonArray r = radky[static_cast<qsizetype>(i)].toArray();  // time, value, status
        const bool chyba = (csv[i][1].toUInt() >> ch) & 1;
        QCOMPARE(r[2].toInt() != 0, chyba);
        if (chyba)
          QVERIFY(r[1].isNull());
        else
          QCOMPARE(r[1].toDouble(), QString::fromUtf8(csv[i][2 + ch]).replace(',', '.').toDouble());
      }
    }
  }

  // Names the line protocol cannot carry as they are: InfluxDB takes every
  // line (it refuses one it cannot parse with 400, keeping the others) and
  // each channel reads back under the name the rule gives it, with its value.
  void influxJmena() {
    if (TInflux::Program().isEmpty())
      QSKIP("influxd is not installed (scripts/zavislosti.sh --testy)");
    TInflux db;
    QVERIFY2(db.Spust(slozka_.filePath(QStringLiteral("influx-jmena"))), qPrintable(db.Chyba));
    const auto [zapsano, odpoved] = db.Zapis(QByteArray::fromStdString(InfluxZpravy(VzorekJmen())));
    QVERIFY2(zapsano == 204, odpoved.constData());
    const auto [kod, telo] =
        db.Dotaz(QStringLiteral("SELECT value, \"name\", task FROM zentrolix "
                                "GROUP BY ch"));
    QCOMPARE(kod, 200);
    const QJsonArray serie = QJsonDocument::fromJson(telo)["results"][0]["series"].toArray();
    QCOMPARE(static_cast<size_t>(serie.size()), PodivnaJmena.size());
    for (const QJsonValue& s : serie) {
      const size_t ch = s["tags"]["ch"].toString().toUInt();
      QVERIFY(ch < PodivnaJmena.size());
      const QJsonArray r = s["values"][0].toArray();  // time, value, name, task
      QCOMPARE(r[1].toDouble(), static_cast<double>(ch) + 0.25);
      QCOMPARE(r[2].toString().toStdString(), PodivnaJmena[ch].second);
      QCOMPARE(r[3].toString(), QStringLiteral("Linka, č. 2"));
    }
  }

  // The window publishes the same way: its tab "Publikace" edits the
  // settings (a password makes the file its owner's only) and shows the
  // state; bad settings show in the status bar and the measurement goes on.
  void okno() {
    QVERIFY2(SpustBroker(), qPrintable(chybaBrokeru_));
    TOdberatel o(port_, "test/#");
    QVERIFY(QTest::qWaitFor([&] { return o.Pripojen(); }, 5000));
    TForm1 w;
    NastavLan(w, {Kanal("A", 1, 1)}, sim_->UdpPort(),
              QString::fromStdString((Slozka() / "o.csv").string()), 150, 20);
    TFormPrubeh* p = w.Prubeh();
    p->Ukaz();
    TKartaPublikace* k = p->Publikace;
    k->Server->setText(QStringLiteral("127.0.0.1"));
    k->Port->setValue(port_);
    k->Tema->setText(QStringLiteral("test"));
    k->CA->setText(QStringLiteral("neni.pem"));
    QVERIFY(!k->Uloz());
    QVERIFY(k->Zprava->text().startsWith(T("Neuloženo: soubor CA \"neni.pem\" nelze číst")));
    k->CA->clear();
    k->Uzivatel->setText(QStringLiteral("u"));
    k->Heslo->setText(QStringLiteral("h"));
    QVERIFY(k->Uloz());
    struct stat st {};
    QCOMPARE(::stat((Slozka() / JmenoNastaveniPublikace).c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    w.Button2Click();
    QVERIFY(QTest::qWaitFor([&] { return o.Zpravy("/data").size() >= 2; }, 10000));
    p->Karty->setCurrentIndex(2);
    p->Obnov();
    QVERIFY2(k->Stav->text().startsWith(T("Spojeno s 127.0.0.1:") + QString::number(port_)),
             qPrintable(k->Stav->text()));
    w.Button2Click();
    QVERIFY(QTest::qWaitFor([&] { return o.Posledni("/stav") == "offline"; }, 5000));

    // A format nobody knows: said in the status bar, measured all the same.
    // A misspelt key: said in the tab when it reads the file.
    TNastaveniPublikace n = PrectiNastaveniPublikace(Slozka() / JmenoNastaveniPublikace);
    n.Format = "xml";
    ZapisNastaveniPublikace(Slozka() / JmenoNastaveniPublikace, n);
    std::ofstream(Slozka() / JmenoNastaveniPublikace, std::ios::binary | std::ios::app)
        << "Fronta=16\r\n";
    k->Nacti();
    QCOMPARE(k->Zprava->text(), T("ZQ_publikace.ini: neznámý klíč [MQTT] Fronta (překlep?)"));
    NastavZobrazovac([](QDialog&) { return VysledekAno; });  // the data file exists
    w.Button2Click();
    QVERIFY(w.MereniBezi());
    QVERIFY(w.TextChybyPublikace().startsWith(T("Publikace vypnuta: neznámý formát zpráv")));
    w.Button2Click();
  }
};

QTEST_MAIN(TestPublikace)
#include "test_publikace.moc"
