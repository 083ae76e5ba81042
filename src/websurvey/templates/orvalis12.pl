#!/usr/bin/perl
# Orvalis survey script.
# Survey server script. Every survey page posts here: the answers are appended
# to the response file under a lock (and mailed when the survey asks for it),
# then the next page is sent back with earlier answers piped into it.
#
# Everything that decides where answers go is written into this file when the
# survey is generated. The pages still carry hidden copies of those values
# (directory, FileExt, recipient, cookiecontrol, IPControl, ...) for older
# tools, but this script never reads them; "nexturl" is followed only when it
# names a page of this survey's own web folder.
#
# Every respondent ID this script or the login script gives out travels with
# a token made from it and the survey's login key; only an ID with its token
# counts as known and passes the cookie check. With address control an
# address belongs to the first ID that posts from it, proven or not, until
# that ID finishes (for good) or leaves it unfinished for an hour. A survey
# with passwords stores and serves nothing for a respondent who did not log in.
#
# Answers, logs and the member file live in the storage folder, which must lie
# outside the web site's document root: a file there could be fetched by
# anyone, and an answer served as a page could run a respondent's script.
use strict;
use warnings;
use Fcntl qw(:flock O_RDWR O_WRONLY O_APPEND O_CREAT);
use FindBin;

# --- Written in by the generator -------------------------------------------
our $NTServer = 'N';
our $prefix = '';
our $cookie_name = '[cookie_name]';
our $domain = '[domain]';
our $cookie_message = '[cookie_message]';
our $MailMethod = '1';
our $SMTPMailServer = 'mail.example.invalid';
our $SMTPPort=25;
our $mailprog = '/usr/sbin/sendmail';
our $study_name = '[study_name]';
our $base_name = '[base_name]';
our $file_ext = '[file_ext]';
our $recipient = '[recipient]';
our $data_method = '[data_method]';
our $web_folder_url = '[web_folder_url]';
our $page_folder = '[page_folder]';
our $cookie_control = '[cookie_control]';
our $ip_control = '[ip_control]';
our $thankyou_page = '[thankyou_page]';
our $field_list = '[field_list]';
our $password_type = '[password_type]';
our $login_key = '[login_key]';
our $cutter_key = '[cutter_key]';
our $field_caps = '[field_caps]';
our $site_storage = '[site_storage]';
our $page_charset = '[page_charset]';
# ---------------------------------------------------------------------------

# Optional mail modules load at run time, so a server without them still runs
# the script (it then mails through the mail program).
our $HaveSendmailModule = eval q{
# use Mail::Sendmail;
1;
} ? 1 : 0;
our $HaveNetSMTP = eval q{
# use Net::SMTP;
1;
} ? 1 : 0;

binmode STDOUT;
$| = 1;

my $MaxPost = 1_000_000;
# What a survey refused its storage folder cannot do.
our $StorageUse = 'store answers';
# The longest answer kept for a field the script has no length for.
my $DefaultCap = 4000;
# An address held by an unfinished respondent is free again this many seconds
# after that respondent's last post.
my $ClaimLapse = 3600;
my %Control = map { $_ => 1 } qw(directory method recipient studyname basename nexturl currentpage
  thankyoupage cache fileext cookiecontrol ipcontrol retain button respondent_id cutter login_token);

main();
exit 0;

sub main {
    Refuse('This survey has not been set up on the server.')
      unless $study_name =~ /^[A-Za-z0-9_][A-Za-z0-9._ -]*$/
      && $file_ext =~ /^\.?[A-Za-z0-9]{1,10}$/ && $base_name =~ /^[A-Za-z0-9_][A-Za-z0-9._ -]*$/;
    my ($names, $form) = ReadForm();
    my $method = $ENV{'REQUEST_METHOD'} || '';
    Refuse('This address takes the answers of a survey page.') unless $method eq 'POST';
    my $problem = StorageProblem();
    Refuse($problem) if $problem ne '';
    # The researcher's cutter page proves itself by its key, wherever it was
    # opened (a copy on the computer being reset sends no referer).
    if (defined $form->{'cutter'}) { Cutter(First($form, 'cutter')); return; }
    if (index($ENV{'HTTP_REFERER'} || '', '://') < 0 || !FromSurveySite($ENV{'HTTP_REFERER'})) { Refuse('Answers are accepted only from the pages of this survey.'); }

    my $page = Digits(First($form, 'currentpage'));
    my $last = Digits($thankyou_page);
    my $ip = $ENV{'REMOTE_ADDR'} || '';
    my %cookie = ReadCookie();
    my $id = First($form, 'Respondent_ID');
    my $token = First($form, 'login_token');
    if (!ValidId($id) && $cookie_control > 0) {
        $id = $cookie{'Respondent_ID'};
        $token = $cookie{'login_token'};
    }
    # Known: an ID this survey's scripts gave out, proven by its token.
    my $known = ValidId($id) && SameToken($token, LoginToken($id));
    if ($password_type =~ /^[12]$/) {
        # Only the ID the login gave, with its token, gets in.
        Refuse('Please log in to the survey first.') unless $known;
    }
    # A respondent who finished and starts again brings the ID only in the
    # cookie; the pages of one taking the survey post it.
    my $onPage = $known && ValidId(First($form, 'Respondent_ID'));
    if ($cookie_control >= 2 && $last > 0 && Digits($cookie{'highestpage'}) >= $last && !$onPage) {
        Refuse('Our records show that this survey has already been completed on this computer.');
    }
    if (!$known) {
        # A posted ID that the scripts did not give out is not used: it could
        # be another respondent's. (Without a login key nothing can be proven,
        # and a respondent's pages keep the ID they came with.)
        $id = NewId() unless ValidId($id) && LoginToken('x') eq '';
        $token = LoginToken($id);
    }
    if ($ip_control == 1) {
        # One respondent per address: the first ID that posts from it holds
        # it, finished or unfinished (until its claim lapses). A new start
        # gets no ID, and a proven ID (another start's, a second login's) no
        # room either.
        my $held = ClaimAddress($ip, $id);
        Refuse('Our records show that this survey has already been completed from your address.')
          if $held eq 'finished';
        Refuse('Our records show that this survey has already been started from your address. Please go on with it on the pages where it was started.')
          if $held eq 'started';
    }

    if ($page > 0) {
        my @lines = ("Orvalis_ID $ip", "Respondent_ID: $id", "Page_Number: $page", 'Date_Time: ' . DateTime());
        foreach my $name (@$names) {
            next unless AnswerName($name);
            foreach my $value (@{ $form->{$name} }) {
                push @lines, "$name: " . Capped($name, OneLine($value));
            }
        }
        my $entry = join("\r\n", @lines) . "\r\n\r\n";
        StoreEntry($entry) if $data_method =~ /^(file|both)$/i;
        MailEntry($entry) if $data_method =~ /^(email|both)$/i;
    }

    my $next = NextPage($form, $page);
    my $finished = ($next =~ /_(\d+)\.htm$/ && $last > 0 && $1 == $last) ? 1 : 0;
    FinishAddress($ip, $id) if $finished && $ip_control == 1;
    my $highest = $finished ? $last : ($page > Digits($cookie{'highestpage'}) ? $page : Digits($cookie{'highestpage'}));
    ServePage($next, $form, $id, $highest, $token);
}

# Compares every character, so the time taken does not tell how much matched.
sub SameToken {
    my ($given, $made) = @_;
    return 0 unless defined $given && $made ne '' && length($given) == length($made);
    my $diff = 0;
    $diff |= ord(substr($given, $_, 1)) ^ ord(substr($made, $_, 1)) for 0 .. length($made) - 1;
    return $diff == 0;
}

# --- The posted form --------------------------------------------------------

sub ReadForm {
    my $data = '';
    my $length = $ENV{'CONTENT_LENGTH'} || 0;
    Refuse('The page sent too much data.') if $length > $MaxPost;
    if ($length > 0) {
        binmode STDIN;
        my $got = 0;
        while ($got < $length) {
            my $n = read(STDIN, $data, $length - $got, $got);
            last unless $n;
            $got += $n;
        }
    }
    my @names;
    my %form;
    foreach my $pair (split /[&;]/, $data) {
        next if $pair eq '';
        my ($name, $value) = split /=/, $pair, 2;
        $value = '' unless defined $value;
        for ($name, $value) { tr/+/ /; s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge; }
        push @names, $name unless exists $form{$name};
        push @{ $form{$name} }, $value;
    }
    return (\@names, \%form);
}

sub First {
    my ($form, $name) = @_;
    return defined $form->{$name} ? $form->{$name}[0] : '';
}

sub Digits {
    my ($text) = @_;
    return (defined $text && $text =~ /^\s*(\d{1,6})/) ? $1 + 0 : 0;
}

# Answer fields: names as the codebook spells them; page controls, pipe and
# rotation fields are not answers.
sub AnswerName {
    my ($name) = @_;
    return 0 unless $name =~ /^[A-Za-z0-9_]{1,64}$/;
    return 0 if $Control{ lc $name } || $name =~ /_pipe$/i || $name =~ /^rotate/i;
    return 1 if $field_list eq '';
    return index('/' . uc($field_list) . '/', '/' . uc($name) . '/') >= 0;
}

sub OneLine {
    my ($value) = @_;
    $value =~ s/\r\n|\r|\n/ /g;
    $value =~ s/[\x00-\x08\x0B\x0C\x0E-\x1F]//g;
    return $value;
}

# An answer no longer than its field allows (a text its width, at least a
# page's worth): one huge answer would otherwise widen the study's data file on
# import. A text is cut at the end of a character of the pages' encoding (in
# Windows-1252 every byte is one), never inside a character reference
# ("&#26085;") that a browser sends for a character the encoding lacks; a
# number is kept whole, as a cut one would be another number (the import
# reports one too wide).
my %Caps;
sub Capped {
    my ($name, $value) = @_;
    if (!%Caps) {
        %Caps = (' ' => 1);
        foreach my $entry (split m{/}, $field_caps) {
            my ($field, $cap) = split /=/, $entry, 2;
            next unless defined $cap;
            if ($cap eq 'whole') { $Caps{ uc $field } = 'whole'; }
            elsif ($cap =~ /^\d{1,9}$/ && $cap > 0) { $Caps{ uc $field } = $cap + 0; }
        }
    }
    my $cap = $Caps{ uc $name } || $DefaultCap;
    return $value if $cap eq 'whole' || length($value) <= $cap;
    my $cut = substr($value, 0, $cap);
    # A UTF-8 character the cut leaves short loses its first bytes too.
    if (lc($page_charset) eq 'utf-8' && $cut =~ /([\xC0-\xF7][\x80-\xBF]{0,2})\z/) {
        my $lead = ord $1;
        my $need = $lead >= 0xF0 ? 4 : $lead >= 0xE0 ? 3 : 2;
        substr($cut, -length($1)) = '' if length($1) < $need;
    }
    # A reference the cut leaves open goes whole.
    $cut =~ s/&#(?:[0-9]{0,7}|[xX][0-9A-Fa-f]{0,6})\z//;
    return $cut;
}

sub ValidId {
    my ($id) = @_;
    return defined $id && $id =~ /^[A-Za-z0-9_.\@-]{1,40}$/;
}

sub DateTime {
    my @t = localtime();
    my @months = qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec);
    return sprintf('%s %d, %04d at %02d:%02d:%02d', $months[$t[4]], $t[3], $t[5] + 1900, $t[2], $t[1], $t[0]);
}

# --- Files on the server ----------------------------------------------------

# The upload sends the scripts but makes no storage folder: the first answers
# make it (one level, beside what is already there), so they are not refused.
sub MakeStorageFolder {
    my $folder = StorageFolder();
    mkdir($folder, 0750) unless -d $folder;
}

# [script_shared]

sub ResponseFile { return StorageFolder() . $study_name . ($file_ext =~ /^\./ ? $file_ext : ".$file_ext"); }
sub IpLogFile    { my $f = ResponseFile(); $f =~ s/.{4}$//; return $f . '_IP.log'; }
# The address index: "<name>_IP.dir" and "<name>_IP.pag".
sub IpIndexFile  { my $f = ResponseFile(); $f =~ s/.{4}$//; return $f . '_IP'; }

# One write of the whole entry under an exclusive lock: entries of respondents
# who submit at the same moment never interleave.
sub StoreEntry {
    my ($entry) = @_;
    my $file = ResponseFile();
    MakeStorageFolder();
    sysopen(my $out, $file, O_WRONLY | O_APPEND | O_CREAT, 0640) or Refuse('The answers could not be stored.');
    binmode $out;
    flock($out, LOCK_EX) or Refuse('The answers could not be stored.');
    my $offset = 0;
    while ($offset < length $entry) {
        my $n = syswrite($out, $entry, length($entry) - $offset, $offset);
        Refuse('The answers could not be stored.') unless defined $n;
        $offset += $n;
    }
    close($out) or Refuse('The answers could not be stored.');
}

# The address index: for each address "ID TAB started TAB time of the ID's
# last post" or "ID TAB finished", looked up and changed by its key, so a post
# costs the same however many addresses came before. It is used under an
# exclusive lock of its own, so two first posts from one address cannot both
# take it. (The log "<name>_IP.log" that older scripts appended to, a line
# "address TAB ID TAB started|finished" or the address alone for a finish,
# is read into the index once, the last line of an address counting; the log
# goes once the index is whole.)
sub WithAddresses {
    my ($change) = @_;
    my $log = IpLogFile();
    my $import = sub {
        my ($index) = @_;
        my $now = time;
        return ImportLines(
            $log, $index,
            sub {
                my ($held, $line) = @_;
                my ($addr, $who, $what) = split /\t/, $line;
                return () unless defined $addr && $addr ne '';
                return ($addr, defined $what && $what eq 'started' ? "$who\tstarted\t$now" : ($who // '') . "\tfinished");
            });
    };
    my ($why, $answer) = WithIndex(IpIndexFile(), $import, $change);
    if ($why ne '') {
        print STDERR "$study_name: the address index cannot be used: $why\n";
        Refuse('The answers could not be stored.');
    }
    unlink $log if -e $log;
    return $answer;
}

# Where the address stands for this ID: 'ok' when the ID may post (the
# address was free or its claim had lapsed, and now holds the ID, or holds it
# unfinished), else 'started' or 'finished' for the ID that holds it.
sub ClaimAddress {
    my ($ip, $id) = @_;
    return 'ok' if $ip eq '';
    return WithAddresses(
        sub {
            my ($held) = @_;
            my $now = time;
            my ($holder, $state, $last) = split /\t/, $held->{$ip} // '';
            if (defined $state && $state eq 'finished') { return 'finished'; }
            if (defined $state && $holder ne $id && ($last // "") =~ /^\d+$/ && $now - $last < $ClaimLapse) {
                return 'started';
            }
            $held->{$ip} = "$id\tstarted\t$now";
            return 'ok';
        });
}

sub FinishAddress {
    my ($ip, $id) = @_;
    return if $ip eq '';
    WithAddresses(sub { $_[0]->{$ip} = "$id\tfinished"; return 'ok'; });
}

# The cutter page's post: clears the address of the computer it comes from
# (and the cookie), only with the key the generator wrote into that page.
sub Cutter {
    my ($given) = @_;
    Refuse('This survey can be reset only from the cutter page made with it.')
      unless $cutter_key =~ /^[0-9a-f]{32,}$/ && SameToken($given, $cutter_key);
    my $ip = $ENV{'REMOTE_ADDR'} || '';
    WithAddresses(sub { delete $_[0]->{$ip}; return 'ok'; }) if $ip ne '';
    my $headers = "Content-Type: text/html\r\n";
    $headers .= CookieHeader('', 0, 1) if $cookie_control > 0;
    print $headers, "\r\n";
    print "<html><head><title>", Html($study_name), "</title></head><body>\r\n";
    print "<p align=\"center\">", Html($cookie_message), "</p>\r\n</body></html>\r\n";
}

# --- Cookies ----------------------------------------------------------------

sub ReadCookie {
    my %values;
    foreach my $pair (split /;\s*/, $ENV{'HTTP_COOKIE'} || '') {
        my ($name, $value) = split /=/, $pair, 2;
        next unless defined $value && Unescape($name) eq $cookie_name;
        foreach my $item (split /::/, Unescape($value)) {
            my ($k, $v) = split /\^\^/, $item, 2;
            $values{$k} = $v if defined $v;
        }
    }
    return %values;
}

sub CookieHeader {
    my ($id, $highest, $expire, $token) = @_;
    my $items = "Respondent_ID^^$id\::highestpage^^$highest";
    $items .= "::login_token^^$token" if defined $token && $token ne '';
    my $value = Escape($items);
    my $header = 'Set-Cookie: ' . Escape($cookie_name) . "=$value; path=/";
    $header .= "; domain=.$domain" if $domain =~ /[A-Za-z]/ && $domain =~ /^[A-Za-z0-9.-]+$/;
    $header .= $expire ? '; expires=Thu, 01 Jan 1970 00:00:00 GMT' : '; expires=' . CookieDate(time + 730 * 86400);
    return "$header\r\n";
}

sub CookieDate {
    my @t = gmtime(shift);
    my @d = qw(Sun Mon Tue Wed Thu Fri Sat);
    my @m = qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec);
    return sprintf('%s, %02d %s %04d %02d:%02d:%02d GMT', $d[$t[6]], $t[3], $m[$t[4]], $t[5] + 1900, $t[2], $t[1], $t[0]);
}

sub Escape   { my $t = shift; $t =~ s/([^A-Za-z0-9_.\-])/sprintf('%%%02X', ord $1)/ge; return $t; }
sub Unescape { my $t = shift; $t =~ s/%([0-9A-Fa-f]{2})/chr(hex $1)/ge; return $t; }

# --- The next page ----------------------------------------------------------

# The page the respondent goes to: the posted "nexturl" (branching sets it)
# when it names a page of this survey's folder, else the page after this one.
sub NextPage {
    my ($form, $page) = @_;
    my $wanted = First($form, 'nexturl');
    if ($web_folder_url ne '' && index($wanted, $web_folder_url) == 0) {
        my $name = substr($wanted, length $web_folder_url);
        return $name if $name =~ /^[A-Za-z0-9_-][A-Za-z0-9_.-]*\.html?$/ && $name !~ /\.\./;
    }
    return $base_name . '_' . ($page + 1) . '.htm';
}

sub ServePage {
    my ($name, $form, $id, $highest, $token) = @_;
    my $folder = PageFolder();
    $folder .= '/' if $folder ne '' && $folder !~ m{/$};
    my $text;
    if ($folder ne '' && open(my $in, '<', $folder . $name)) {
        binmode $in;
        local $/;
        $text = <$in>;
        close $in;
    }
    my $headers = '';
    $headers .= CookieHeader($id, $highest, 0, $token) if $cookie_control > 0;
    if (!defined $text) {
        print "Status: 303 See Other\r\nLocation: $web_folder_url$name\r\n$headers\r\n";
        return;
    }
    $text = PipeAnswers($text, $form);
    my $carried = '<input type="hidden" name="Respondent_ID" value="' . Html($id) . "\">\r\n";
    $carried .= '<input type="hidden" name="login_token" value="' . Html($token) . "\">\r\n" if $token ne '';
    my %onPage = map { lc($_) => 1 } ($text =~ /name="([A-Za-z0-9_]+)"/g);
    foreach my $kept (split m{/}, First($form, 'retain')) {
        next unless AnswerName($kept) && !$onPage{ lc $kept };
        my $value = Answer($form, $kept);
        next unless defined $value;
        $carried .= '<input type="hidden" name="' . $kept . '" value="' . Html($value) . "\">\r\n";
    }
    my $marker = '<!-- Orvalis for Windows -->';
    my $at = index($text, $marker);
    $at = index($text, '</form>') if $at < 0;
    substr($text, $at, 0) = $carried if $at >= 0;
    # The page now comes from this script's address: the files it refers to
    # ("./././" + name) are fetched from the survey's folder instead. (A base
    # element would do that too, but would send the checks' jumps to a
    # question's bookmark to another page.)
    $text =~ s{\./\./\./}{$web_folder_url}g if $web_folder_url ne '';
    print "Content-Type: text/html\r\n$headers\r\n", $text;
}

# Piped answers: (*name*) becomes the respondent's answer, as its label when
# the page's pipe field lists the answer as a code. Always HTML-escaped, so an
# answer cannot put markup into the page.
sub PipeAnswers {
    my ($text, $form) = @_;
    my %labels;
    while ($text =~ /name="([A-Za-z0-9_]+)_pipe"\s+value="([^"]*)"/g) {
        my ($name, $list) = (lc $1, $2);
        foreach my $entry (split /\^\^/, $list) {
            my ($code, $label) = split /=/, $entry, 2;
            $labels{$name}{$code} = $label if defined $label && $code ne '';
        }
    }
    $text =~ s/\(\*([^()*]{1,64})\*\)/PipeValue($form, $1, \%labels)/ge;
    return $text;
}

sub PipeValue {
    my ($form, $name, $labels) = @_;
    my $value = Answer($form, $name);
    return '' unless defined $value;
    my $label = $labels->{ lc $name }{$value};
    # Labels are already escaped by the generator; answers are not.
    return defined $label ? $label : Html($value);
}

sub Answer {
    my ($form, $name) = @_;
    foreach my $key (keys %$form) {
        next unless lc($key) eq lc($name) && AnswerName($key);
        my @values = grep { $_ ne '' } @{ $form->{$key} };
        return join(', ', @values) if @values;
    }
    return undef;
}

sub Refuse {
    my ($message) = @_;
    print "Status: 403 Forbidden\r\nContent-Type: text/html\r\n\r\n";
    print "<html><head><title>Survey</title></head><body><p align=\"center\">", Html($message), "</p></body></html>\r\n";
    exit 0;
}

# --- Mail -------------------------------------------------------------------

sub MailEntry {
    my ($entry) = @_;
    return unless $recipient =~ /^[^\s<>,;"]+\@[A-Za-z0-9.-]+$/;
    my $subject = "Survey response: $study_name";
    if ($MailMethod eq '2' && $HaveSendmailModule) {
        my %mail = (To => $recipient, From => $recipient, Subject => $subject, Message => $entry, smtp => $SMTPMailServer);
        eval { no strict 'refs'; &{'Mail::Sendmail::sendmail'}(%mail); };
        return;
    }
    if ($MailMethod eq '4' && $HaveNetSMTP) {
        eval {
            my $smtp = Net::SMTP->new($SMTPMailServer, Port => $SMTPPort, Timeout => 30) or die;
            $smtp->mail($recipient);
            $smtp->to($recipient);
            $smtp->data("To: $recipient\r\nFrom: $recipient\r\nSubject: $subject\r\n\r\n$entry");
            $smtp->quit;
        };
        return;
    }
    if ($MailMethod eq '3') { SmtpSend($subject, $entry); return; }
    return if $NTServer eq 'Y' || !-x $mailprog;
    # The list form runs the mail program without a shell.
    my $pid = open(my $mail, '|-');
    return unless defined $pid;
    if ($pid == 0) { exec { $mailprog } $mailprog, '-t', '-oi'; exit 1; }
    print $mail "To: $recipient\nFrom: $recipient\nSubject: $subject\n\n$entry";
    close $mail;
}

sub SmtpSend {
    my ($subject, $entry) = @_;
    require IO::Socket::INET;
    my $s = IO::Socket::INET->new(PeerAddr => $SMTPMailServer, PeerPort => $SMTPPort, Proto => 'tcp', Timeout => 30)
      or return;
    my $reply = sub { my $l = <$s>; $l = <$s> while defined $l && $l =~ /^\d{3}-/; return defined $l && $l =~ /^[23]/; };
    my $say = sub { print $s "$_[0]\r\n"; return $reply->(); };
    $entry =~ s/^\./../mg;
    $reply->() && $say->('HELO localhost') && $say->("MAIL FROM:<$recipient>") && $say->("RCPT TO:<$recipient>")
      && $say->('DATA') && $say->("To: $recipient\r\nFrom: $recipient\r\nSubject: $subject\r\n\r\n$entry\r\n.")
      && $say->('QUIT');
    close $s;
}
