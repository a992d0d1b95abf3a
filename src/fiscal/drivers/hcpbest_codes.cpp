// The register's codes with their messages.
#include "fiscal/drivers/hcpbest.h"

QMap<int, QString> HCPBest::codeTable()
{
    static const struct
    {
        int code;
        const char *text;
    } entries[] = {
        {10, "Artikal sa zadatim kodom i barkodom već postoji."},
        {11, "Zadati kod artikla nije validan."},
        {12, "Zadata cena artikla nije validna."},
        {13, "Zadato odeljenje nije validno."},
        {14, "Zadata poreska stopa nije validna."},
        {15, "Zadata jedinica mere nije validna."},
        {16, "Kod ili barkod artikla nije validan."},
        {17, "Barkod artikla nije validan."},
        {18, "Nepostojeći artikal."},
        {19, "Baza artikala je puna."},
        {21, "Neadekvatna vrednost."},
        {22, "Nedefinisana vrednost."},
        {23, "Vrednost je ista."},
        {24, "Vrednost je obrisana."},
        {25, "Test je uspešan."},
        {26, "Vrednost je predhodno već definisana."},
        {27, "Šifra postoji."},
        {28, "Vrednost se ne može promeniti."},
        {31, "Započet fiskalni račun."},
        {32, "Započet fiskalni dan."},
        {33, "Neadekvatna količina."},
        {34, "Mora se zatvoriti fiskalni račun."},
        {35, "Poreska stopa nije definisana."},
        {36, "Cena je premala."},
        {37, "Cena je prevelika."},
        {38, "Nije započet račun."},
        {39, "Mora se uraditi dnevni izveštaj."},
        {42, "Slika je već definisana."},
        {43, "Baza je prazna."},
        {60, "Refundirani račun"},
        {61, "Nema dovoljno novca u kasi"},
        {66, "Mali broj preostalih reseta."},
        {67, "Mali broj preostalih promena poreskih stopa."},
        {68, "Mali broj preostalih dnevnih izvestaja."},
        {69, "Potrebno je uraditi tehnički pregled"},
        {75, "Jumper nije prisutan."},
        {76, "Vreme se ne može podesiti."},
        {77, "Pogrešno vreme."},
        {78, "Jumper je prisutan."},
        {79, "Šifra već postoji."},
        {80, "Morate se ulogovati."},
        {81, "Nemate obobrenje."},
        {82, "Ne postoji podkomanda."},
        {83, "Opcija nije podržana"},
        {84, "Žurnal je pun "},
        {85, "Žurnal je skoro pun "},
        {99, "Storniranje nije završeno."},
        {100, "Kasa je zauzeta."},
        {101, "Dužina komande nije adekvatna."},
        {102, "Nepostojeća komanda."},
        {103, "Komanda se ne može izvršiti."},
        {104, "Poslednji artikal u bazi."},
        {217, "Glava štampača je pregrejana."},
        {218, "Štampač nema više papira."},
        {219, "Podignuta glava štampača."},
        {220, "Greška u memoriji."},
        {221, "Fiskalna memorija je puna."},
        {222, "Greška u fiskalnoj memoriji."},
        {223, "Fiskalna memorija je fiskalizovana."},
        {224, "PIB fiskalne memorije nije validan."},
        {225, "Greška u displeju."},
        {226, "Greška u displeju."},
        {227, "Greška u tastaturi."},
        {228, "Modem nije prisutan."},
        {229, "Mora se izvršiti reset."},
    };
    QMap<int, QString> table;
    for (const auto &entry : entries)
        table.insert(entry.code, QString::fromUtf8(entry.text));
    return table;
}
