#!/usr/bin/perl
# Orvalis survey script.
# Survey login script: checks the password the login page posts against the
# survey's password file, which holds salted hashes only, then starts the
# survey. Where the file lies and how it is read are written in when the
# survey is generated; nothing the login page posts besides the password
# changes them. Logs and notices never hold a typed password.
#
# A respondent who logs in gets an ID (the password file's, else a new one)
# and a token made from it with the survey's login key; the server script
# stores answers only with the two.
#
# The password file, the login log and the count of failed logins per address
# live in the storage folder, outside the web site's document root. An
# address (an IPv6 address by its network) that keeps failing is slowed
# down, then refused for a while. Once too many wrong passwords came in
# within an hour, the survey takes tries one at a time, and each address only
# a few, so that many addresses cannot guess on together while members still
# get in. When the count cannot be kept, no password is checked.
#
# An address the count already refuses is answered from the first part of
# this file alone; the rest, which reads the form and checks passwords, is
# compiled (from below __DATA__) only for a try that may be checked, so a
# flood of refused tries costs little more than starting Perl.
use strict;
use warnings;
use Fcntl qw(LOCK_SH LOCK_EX O_RDONLY O_WRONLY O_APPEND O_CREAT O_RDWR O_TRUNC);

# --- Written in by the generator -------------------------------------------
our $NTServer = 'N';
our $prefix = '';
our $cookie_name = '[cookie_name]';
our $domain = '[domain]';
our $MailMethod = '1';
our $SMTPMailServer = 'mail.example.invalid';
our $SMTPPort=25;
our $mailprog = '/usr/sbin/sendmail';
our $base_name = '[base_name]';
our $recipient = '[recipient]';
our $web_folder_url = '[web_folder_url]';
our $page_folder = '[page_folder]';
our $password_type = '[password_type]';
our $password_field = '[password_field]';
our $id_field = '[id_field]';
our $email_me = '[email_me]';
our $keep_log = '[keep_log]';
our $fail_text = '[fail_text]';
our $fail_button_text = '[fail_button_text]';
our $login_key = '[login_key]';
our $site_storage = '[site_storage]';
# ---------------------------------------------------------------------------

binmode STDOUT;
$| = 1;

# What a survey refused its storage folder cannot do.
our $StorageUse = 'take logins';

# Wrong passwords from one address: after $SlowAfter each try waits a second;
# at $BlockAfter the address is refused until $BlockSeconds after its last
# wrong one. A password is counted only once it has been found wrong, in the
# same hold of the count's lock as its check, so a right one never counts and
# tries sent at once cannot slip under the limit together.
my $SlowAfter = 3;
my $BlockAfter = 10;
my $BlockSeconds = 3600;
# Wrong passwords from all addresses together within $BlockSeconds: up to
# this many are checked at once. Past it a try waits its turn, one every
# $TurnSeconds for the whole survey, and is refused (holding no turn) when
# its turn lies more than $LongestWait seconds ahead, when its address has
# taken $TurnsPerAddress turns within $BlockSeconds (its /56 network
# $TurnsPerHome, its /48 network $TurnsPerSite, for an IPv6 address), or
# when the address's wrong passwords and the turns it waits for reach
# $BlockAfter. Only an address whose member logged in within $KnownSeconds,
# and which has no wrong password counted since, is checked at once: one
# wrong password from it begins its count and its next tries take turns like
# anyone's.
#
# So within an hour at most $SurveyCeiling + 3600 / $TurnSeconds wrong
# passwords are checked (3,700; and one more for each address that logged in
# with a member's password), at most $BlockAfter from any one address. To
# keep the turns more than $LongestWait ahead, so that a member from a new
# address is refused, a stranger must first take $LongestWait turns at once
# (30 IPv4 addresses, or 10 IPv6 /48 networks) and then bring a turn every
# $TurnSeconds: a fresh IPv4 address every 2 seconds, 1,800 an hour, or a
# fresh /48 network every 6 seconds, 600 an hour. The /64 networks of one
# /48 (65,536 of them, which anyone may get) bring 6 turns an hour together.
my $SurveyCeiling = 100;
my $TurnSeconds = 1;
my $LongestWait = 60;
my $TurnsPerAddress = 2;
my $TurnsPerHome = 4;
my $TurnsPerSite = 6;
my $KnownSeconds = 86400;
# Refused tries are logged and mailed as notices: at most one from a network
# (an IPv4 address's /24, an IPv6 address's /48) within $NoticeSeconds,
# and at most $NoticesPerHour from all networks within the hour, so that a
# flood of tries sends no flood of mail and the log grows by a few lines an
# hour. Each notice gives the count of the tries it stands for: its own and
# those held back since the network's last notice (and those of networks
# past the hour's notices).
my $NoticeSeconds = 3600;
my $NoticesPerHour = 20;
# The member file's column of password indexes (see Check).
my $IndexField = 'PasswordIndex';

Front();
# The rest of the script, which checks the password.
my $rest = do { local $/; <DATA> };
close DATA;
if (!defined $rest || !eval($rest . "\n1;")) {
    print STDERR "$base_name login: the script is incomplete: ", ($@ || 'its second part is missing'), "\n";
    Page('Login', 'This survey has not been set up on the server.');
}
main();
exit 0;

# What is checked before the tries index: the survey is set up, the try
# comes from its login page; then an address the index refuses is refused.
sub Front {
    Page('Login', 'This survey has not been set up on the server.')
      unless $base_name =~ /^[A-Za-z0-9_][A-Za-z0-9._ -]*$/ && $password_type =~ /^[12]$/;
    Page('Login', 'Please use the login page of the survey.') unless ($ENV{'REQUEST_METHOD'} || '') eq 'POST';
    if (index($ENV{'HTTP_REFERER'} || '', '://') < 0 || !FromSurveySite($ENV{'HTTP_REFERER'})) { Page('Login', 'Please use the login page of the survey.'); }
    my $ip = $ENV{'REMOTE_ADDR'} || '';
    my $refusal = FrontRefusal(TriesKey($ip));
    Refuse($refusal, $ip) if $refusal ne '';
}

# The key an address's tries are counted by.
sub TriesKey {
    my ($ip) = @_;
    my $key = AddressKey($ip);
    return $key eq '' ? '-' : $key;
}

# Whether the tries index, as it stands, refuses address $key ('blocked' or
# 'busy'; see Refusal), read under a shared hold of its lock and changed in
# nothing. '' when it does not, or when it cannot be read here (not made
# yet, or not a file): the check then decides.
sub FrontRefusal {
    my ($key) = @_;
    my $name = TriesIndex();
    sysopen(my $lock, "$name.lock", O_RDONLY) or return '';
    flock($lock, LOCK_SH) or return '';
    return '' unless -f "$name.pag" && !-l "$name.pag" && -f "$name.dir" && !-l "$name.dir";
    require SDBM_File;
    my %index;
    tie(%index, 'SDBM_File', $name, O_RDONLY, 0) or return '';
    my $now = time;
    my $refusal = Refusal(\%index, $key, AddressTries(\%index, $key, $now), $now);
    untie %index;
    close $lock;
    return $refusal eq 'turn' ? '' : $refusal;
}

# A try refused without a check: noted, and answered.
sub Refuse {
    my ($outcome, $ip) = @_;
    Note(0, '', $ip);
    Page('Login', 'Too many wrong passwords are being tried for this survey just now. Please try again in a few minutes.')
      if $outcome eq 'busy';
    Page('Login', 'Too many wrong passwords have been tried from your address. Logins from it are refused for an hour after the last try.');
}

# The tries index "<name>_tries" (SDBM files ".dir" and ".pag" beside the
# lock "<name>_tries.lock"): one record per address (an IPv6 address by its
# network), "wrong passwords TAB time of the last one TAB time of the last
# right one TAB turns taken TAB time of the last turn TAB the turns it waits
# for (times, by commas)"; the same for the larger networks of an IPv6
# address ("2001:db8:1:200::/56", "2001:db8:1::/48"), with only their turns;
# "#turn" the next free turn; "#m0" to "#m59" the wrong passwords of each of
# the last sixty minutes (the minute TAB the count); "#swept" when records
# past their time were last dropped (once an hour). A try looks up and
# changes a few records by key, so it costs the same however many addresses
# came before. (The tries file of older scripts, "<name>_tries.txt", is read
# into the index once.)
sub TriesIndex { return StorageFolder() . $base_name . '_tries'; }

# Whether a try from address $key (its record $a) is refused without a
# check: 'blocked' (the address reached its limit of wrong passwords),
# 'busy' (it waits for as many turns as it may have wrong passwords, or, past
# the survey's ceiling, there is no turn for it: see the limits above);
# 'turn' when, past the ceiling, it is to take the next free turn; else ''
# (checked at once). The first part asks the index as it stands, the check
# again in the hold of the lock in which it takes a turn.
sub Refusal {
    my ($index, $key, $a, $now) = @_;
    return 'blocked' if $a->{wrong} >= $BlockAfter;
    return 'busy' if $a->{wrong} + @{ $a->{waits} } >= $BlockAfter;
    return '' if $a->{right} && $now - $a->{right} < $KnownSeconds && $a->{wrong} == 0;
    return '' if SurveyWrong($index, $now) < $SurveyCeiling;
    return 'busy' if $a->{turns} >= $TurnsPerAddress;
    foreach my $network (Networks($key)) {
        return 'busy' if AddressTries($index, $network->[0], $now)->{turns} >= $network->[1];
    }
    return 'busy' if NextTurn($index, $now) - $now > $LongestWait;
    return 'turn';
}

# The larger networks an IPv6 address's key (its /64) lies in, each with the
# turns it may take within $BlockSeconds: its /56 (what a home is given)
# and its /48 (what a site or a tunnel is given). Their records hold only
# turns. An IPv4 address has none.
sub Networks {
    my ($key) = @_;
    my @group = $key =~ m{^([0-9a-f]{1,4}):([0-9a-f]{1,4}):([0-9a-f]{1,4}):([0-9a-f]{1,4})::/64$} or return ();
    return ([sprintf('%s:%s:%s:%x::/56', @group[0 .. 2], hex($group[3]) & 0xff00), $TurnsPerHome],
            ["$group[0]:$group[1]:$group[2]::/48", $TurnsPerSite]);
}

# The next free turn: the time a try that takes it comes back at.
sub NextTurn {
    my ($index, $now) = @_;
    my $next = $index->{'#turn'} // 0;
    return $next =~ /^\d+$/ && $next > $now ? $next : $now;
}

# An address's record, with what has run out of time taken off.
sub AddressTries {
    my ($index, $ip, $now) = @_;
    my ($wrong, $last, $right, $turns, $turned, $waits) = split /\t/, $index->{$ip} // '', -1;
    my %a = (wrong => 0, last => 0, right => 0, turns => 0, turned => 0, waits => []);
    if (defined $last && $last =~ /^\d+$/ && $now - $last < $BlockSeconds && $wrong =~ /^\d+$/) {
        @a{qw(wrong last)} = ($wrong + 0, $last + 0);
    }
    $a{right} = $right + 0 if defined $right && $right =~ /^\d+$/ && $now - $right < $KnownSeconds;
    if (defined $turned && $turned =~ /^\d+$/ && $now - $turned < $BlockSeconds && $turns =~ /^\d+$/) {
        @a{qw(turns turned)} = ($turns + 0, $turned + 0);
    }
    # A try that waits for its turn comes back at it; one that did not (its
    # script stopped) holds it no longer a while after.
    $a{waits} = [grep { /^\d+$/ && $_ + $LongestWait > $now } split /,/, $waits // ''];
    return \%a;
}

# The wrong passwords of all addresses within the last hour.
sub SurveyWrong {
    my ($index, $now) = @_;
    my $minute = int($now / 60);
    my $all = 0;
    foreach my $slot (0 .. 59) {
        my ($at, $count) = split /\t/, $index->{"#m$slot"} // '';
        $all += $count if defined $count && $at =~ /^\d+$/ && $at > $minute - 60 && $at <= $minute && $count =~ /^\d+$/;
    }
    return $all;
}

sub Note {
    my ($ok, $id, $ip) = @_;
    my $kind = $ok ? 1 : 2;
    my $logged = $keep_log == 3 || $keep_log == $kind;
    my $mailed = ($email_me == 3 || $email_me == $kind) && $recipient =~ /^[^\s<>,;"]+\@[A-Za-z0-9.-]+$/
      && $NTServer ne 'Y' && -x $mailprog;
    return unless $logged || $mailed;
    my $line = sprintf('%s  %s  IP: %s  ID: %s', scalar(localtime), $ok ? 'Valid login' : 'Invalid login', $ip, $id);
    my $text = '';
    if (!$ok) {
        my ($network, $own, $others) = NoticeTries($ip);
        return unless $own;
        my $tries = $own + $others;
        $line .= "  Tries: $tries";
        $text = "\nThis notice stands for $tries refused login tries: this one, " . ($own - 1)
          . " more from its network $network since its last notice and $others from other networks whose notices were held back. A network gets at most one notice an hour, and the survey at most $NoticesPerHour.\n"
          if $tries > 1;
    }
    $line =~ s/[\r\n]//g;
    if ($logged) {
        if (sysopen(my $out, StorageFolder() . $base_name . '_login.log', O_WRONLY | O_APPEND | O_CREAT, 0640)) {
            flock($out, LOCK_EX);
            syswrite($out, "$line\r\n");
            close $out;
        }
    }
    if ($mailed) {
        my $pid = open(my $mail, '|-');
        if (defined $pid && $pid == 0) { exec { $mailprog } $mailprog, '-t', '-oi'; exit 1; }
        if (defined $pid) {
            print $mail "To: $recipient\nFrom: $recipient\nSubject: Survey login: $base_name\n\n$line\n$text";
            close $mail;
        }
    }
}

# The network a refused try's notice is counted by: an IPv4 address's /24,
# an IPv6 address's /48.
sub NoticeKey {
    my ($ip) = @_;
    my $key = AddressKey($ip);
    return "$1.0/24" if $key =~ /^(\d{1,3}\.\d{1,3}\.\d{1,3})\.\d{1,3}$/;
    return "$1::/48" if $key =~ m{^([0-9a-f]{1,4}:[0-9a-f]{1,4}:[0-9a-f]{1,4}):[0-9a-f]{1,4}::/64$};
    return '-';
}

# Whether the refused try from $ip gets a notice now: its network, and the
# tries the notice stands for, those of the network (this one with them; 0
# when it is held back and counted for the network's next notice) and those
# of other networks held back.
# Kept in the index "<name>_notices" under its lock, so that several runs of
# the script at once send one notice: a record per network that had a notice
# within the hour ("time of its notice TAB tries held since"), "#hour" (the
# start of the survey's hour of notices TAB notices in it) and "#held" (the
# tries of networks past the hour's notices). A network's record goes, its
# held tries to "#held", once its hour is over, so the index holds at most
# the networks of one hour's notices.
sub NoticeTries {
    my ($ip) = @_;
    my $key = NoticeKey($ip);
    my ($why, $tries) = WithIndex(StorageFolder() . $base_name . '_notices', undef, sub {
        my ($index) = @_;
        my $now = time;
        my $held = Count($index->{'#held'});
        my ($at, $count) = split /\t/, $index->{$key} // '';
        my $recent = defined $count && $now - Count($at) < $NoticeSeconds && Count($at) <= $now;
        # Other networks whose hour is over hand their held tries on.
        my $swept = Count($index->{'#swept'});
        if ($now - $swept >= 60 || $now < $swept) {
            my @over;
            while (my ($network, $value) = each %$index) {
                next if $network =~ /^#/ || $network eq $key;
                my ($since, $n) = split /\t/, $value;
                push @over, [$network, Count($n)] if $now - Count($since) >= $NoticeSeconds || Count($since) > $now;
            }
            foreach my $over (@over) {
                $held += $over->[1];
                delete $index->{ $over->[0] };
            }
            $index->{'#swept'} = $now;
        }
        $index->{'#held'} = $held;
        if ($recent) {
            $index->{$key} = Count($at) . "\t" . (Count($count) + 1);
            return [0, 0];
        }
        my $own = 1 + (defined $count ? Count($count) : 0);
        my ($start, $notices) = split /\t/, $index->{'#hour'} // '';
        ($start, $notices) = ($now, 0) if $now - Count($start) >= 3600 || Count($start) > $now;
        if (Count($notices) >= $NoticesPerHour) {
            $index->{'#held'} = $held + $own;
            delete $index->{$key};
            return [0, 0];
        }
        $index->{$key} = "$now\t0";
        $index->{'#hour'} = Count($start) . "\t" . (Count($notices) + 1);
        $index->{'#held'} = 0;
        return [$own, $held];
    });
    if ($why ne '') {
        print STDERR "$base_name login: the notices of refused tries cannot be kept: $why\n";
        return ($key, 0, 0);
    }
    return ($key, @$tries);
}

# A count read from an index record: 0 for anything but digits.
sub Count {
    my ($text) = @_;
    return defined $text && $text =~ /^\d{1,15}$/ ? $text + 0 : 0;
}

sub Page {
    my ($title, $message) = @_;
    print "Status: 403 Forbidden\r\nContent-Type: text/html\r\n\r\n";
    print '<html><head><title>', Html($title), '</title></head><body><p align="center">', Html($message),
      "</p></body></html>\r\n";
    exit 0;
}

# [script_shared]

__DATA__
use FindBin;

# A try that may be checked: the form is read and the password tried as
# the limits allow.
sub main {
    my $problem = StorageProblem();
    Page('Login', $problem) if $problem ne '';
    my $form = ReadForm();
    my $typed = defined $form->{'password'} ? $form->{'password'} : '';
    my $ip = $ENV{'REMOTE_ADDR'} || '';
    my ($outcome, $id, $tries) = @{ TryPassword(TriesKey($ip), $typed) };
    Refuse($outcome, $ip) if $outcome eq 'busy' || $outcome eq 'blocked';
    my $ok = $outcome eq 'right';
    Note($ok, $id, $ip);
    if (!$ok) {
        my $back = Html($web_folder_url . $base_name . '.htm');
        print "Content-Type: text/html\r\n\r\n";
        print "<html><head><title>Login</title></head><body>\r\n<div align=\"center\">\r\n";
        print '<p>', Html($fail_text), "</p>\r\n";
        if ($tries >= $BlockAfter) {
            print "<p>Too many wrong passwords have been tried from your address: logins from it are now refused for an hour.</p>\r\n";
        } elsif ($tries >= $SlowAfter) {
            print '<p>After ', $BlockAfter - $tries, " more wrong passwords, logins from your address will be refused for an hour.</p>\r\n";
        }
        print "<form action=\"$back\" method=\"get\"><input type=\"submit\" value=\"", Html($fail_button_text),
          "\"></form>\r\n</div>\r\n</body></html>\r\n";
        return;
    }
    StartSurvey($id);
}

sub ReadForm {
    my $data = '';
    my $length = $ENV{'CONTENT_LENGTH'} || 0;
    Page('Login', 'The page sent too much data.') if $length > 100_000;
    if ($length > 0) { binmode STDIN; read(STDIN, $data, $length); }
    my %form;
    foreach my $pair (split /[&;]/, $data) {
        my ($name, $value) = split /=/, $pair, 2;
        next unless defined $name;
        $value = '' unless defined $value;
        for ($name, $value) { tr/+/ /; s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge; }
        $form{$name} = $value unless exists $form{$name};
    }
    return \%form;
}

# The password file, in the storage folder only: beside this script a web
# server might hand it to anyone.
sub PasswordLines {
    if (open(my $in, '<', StorageFolder() . $base_name . '.text')) {
        binmode $in;
        my @lines = <$in>;
        close $in;
        s/[\r\n]+$// foreach @lines;
        return @lines;
    }
    return ();
}

# Without a count the limits cannot hold: no password is checked.
sub CannotCount {
    my ($why) = @_;
    print STDERR "$base_name login: the count of wrong passwords cannot be kept: $why\n";
    Page('Login', 'Logins cannot be checked just now: the survey cannot keep its count of wrong passwords on the server. Please try again later.');
}

# The try of a password from address $ip (its key), as the limits allow:
# returns what became of it, ['right', ID, count], ['wrong', ID, count]
# (count: the address's wrong passwords with this one), ['blocked'] (the
# address reached its limit) or ['busy'] (no turn for it now). Each step runs
# in one hold of the index's lock; a password is checked and counted in the
# same hold, so tries sent together cannot slip under a limit.
sub TryPassword {
    my ($ip, $typed) = @_;
    my ($slept, $turn) = (0, 0);
    for (;;) {
        my ($why, $step) = WithIndex(TriesIndex(), \&ImportOldTries,
            sub { return TriesStep($_[0], $ip, $typed, $slept, $turn); });
        CannotCount($why) if $why ne '';
        if ($step->[0] eq 'slow') {
            sleep 1;
            $slept = 1;
        } elsif ($step->[0] eq 'turn') {
            $turn = $step->[1];
            my $wait = $turn - time;
            sleep $wait if $wait > 0;
        } else {
            return $step;
        }
    }
}

# One step of a try, on the index under its lock. An address that
# Refusal refuses is refused and holds no turn; one with $SlowAfter or more
# wrong passwords waits a second first ('slow'). Below the survey's ceiling,
# and for an address with a right password within $KnownSeconds and no
# wrong one since its count began, the password is checked at once.
# Otherwise the try takes the next free turn ('turn', the time to come back
# at), counted for its address and its networks. At its turn ($turn) it is
# checked.
sub TriesStep {
    my ($index, $ip, $typed, $slept, $turn) = @_;
    my $now = time;
    SweepTries($index, $now);
    my $a = AddressTries($index, $ip, $now);
    if ($turn) {
        my $at = 0;
        $at++ while $at < @{ $a->{waits} } && $a->{waits}[$at] != $turn;
        splice(@{ $a->{waits} }, $at, 1) if $at < @{ $a->{waits} };
        if ($a->{wrong} >= $BlockAfter) {
            PutAddressTries($index, $ip, $a);
            return ['blocked'];
        }
    } else {
        my $refusal = Refusal($index, $ip, $a, $now);
        return [$refusal] if $refusal eq 'blocked' || $refusal eq 'busy';
        return ['slow'] if $a->{wrong} >= $SlowAfter && !$slept;
        if ($refusal eq 'turn') {
            my $next = NextTurn($index, $now);
            $index->{'#turn'} = $next + $TurnSeconds;
            push @{ $a->{waits} }, $next;
            foreach my $key ($ip, map { $_->[0] } Networks($ip)) {
                my $n = $key eq $ip ? $a : AddressTries($index, $key, $now);
                $n->{turns}++;
                $n->{turned} = $now;
                PutAddressTries($index, $key, $n);
            }
            return ['turn', $next];
        }
    }
    my ($ok, $id) = Check($typed);
    if ($ok) {
        $a->{right} = $now;
    } else {
        $a->{wrong}++;
        $a->{last} = $now;
        my $minute = int($now / 60);
        my ($at, $count) = split /\t/, $index->{ '#m' . $minute % 60 } // '';
        $count = 0 unless defined $at && $at eq $minute && defined $count && $count =~ /^\d+$/;
        $index->{ '#m' . $minute % 60 } = "$minute\t" . ($count + 1);
    }
    PutAddressTries($index, $ip, $a);
    return [$ok ? 'right' : 'wrong', $id, $a->{wrong}];
}

sub PutAddressTries {
    my ($index, $ip, $a) = @_;
    my $record = AddressRecord($a);
    if ($record eq '') { delete $index->{$ip}; } else { $index->{$ip} = $record; }
}

# An address's record as the index keeps it ('' when it holds nothing).
sub AddressRecord {
    my ($a) = @_;
    return '' if !$a->{wrong} && !$a->{right} && !$a->{turns} && !@{ $a->{waits} };
    return join("\t", @$a{qw(wrong last right turns turned)}, join(',', @{ $a->{waits} }));
}

# Once an hour the records that hold nothing in time any more go, so the
# index holds the addresses of one hour and the members' of one day.
sub SweepTries {
    my ($index, $now) = @_;
    my $swept = $index->{'#swept'} // '';
    if ($swept !~ /^\d+$/) { $index->{'#swept'} = $now; return; }
    return if $now - $swept < $BlockSeconds;
    my @old;
    while (my ($key, $value) = each %$index) {
        next if $key =~ /^#/;
        my $a = AddressTries($index, $key, $now);
        push @old, $key unless $a->{wrong} || $a->{right} || $a->{turns} || @{ $a->{waits} };
    }
    delete $index->{$_} foreach @old;
    $index->{'#swept'} = $now;
}

# The tries file of older scripts: a line "address TAB wrong passwords TAB
# time of the last one", "+address TAB 0 TAB time" for a right password,
# "#turn TAB 0 TAB time" for the next free turn. The file goes once read.
sub ImportOldTries {
    my ($index) = @_;
    my $file = StorageFolder() . $base_name . '_tries.txt';
    my $now = time;
    my $why = ImportLines(
        $file, $index,
        sub {
            my ($index, $line) = @_;
            my ($addr, $n, $t) = split /\t/, $line;
            return () unless defined $t && $t =~ /^\d+$/ && $n =~ /^\d+$/ && $addr ne '';
            return ('#turn', $t) if $addr eq '#turn';
            my $right = $addr =~ s/^\+//;
            return () if $now - $t >= ($right ? $KnownSeconds : $BlockSeconds);
            my $key = AddressKey($addr);
            my $a = AddressTries($index, $key, $now);
            my @minute;
            if ($right) {
                $a->{right} = $t if $t > $a->{right};
            } else {
                # (An address's line read again after a cut counts once.)
                $n = $BlockAfter if $n > $BlockAfter;
                $a->{wrong} = $n if $n > $a->{wrong};
                $a->{last} = $t if $t > $a->{last};
                my $minute = int($t / 60);
                my ($at, $count) = split /\t/, $index->{ '#m' . $minute % 60 } // '';
                $count = 0 unless defined $at && $at eq $minute && defined $count;
                @minute = ('#m' . $minute % 60, "$minute\t" . ($count + $n));
            }
            my $record = AddressRecord($a);
            return (@minute, $record eq '' ? () : ($key, $record));
        });
    return $why if $why ne '';
    $index->{'#swept'} = $now;
    unlink $file, "$file.lock";
    return '';
}

sub Matches {
    my ($typed, $hash) = @_;
    return 0 unless defined $hash && $hash =~ /^\$[0-9a-z]+\$/ && $typed ne '';
    my $made = crypt($typed, $hash);
    return defined $made && $made eq $hash;
}

sub Check {
    my ($typed) = @_;
    my @lines = PasswordLines();
    return (0, '') unless @lines;
    if ($password_type == 1) { return (Matches($typed, $lines[0]), ''); }
    my @header = split /\t/, shift @lines, -1;
    my $p = Column(\@header, $password_field);
    my $i = Column(\@header, $id_field);
    my $x = Column(\@header, $IndexField);
    return (0, '') if $p < 0 || $x < 0 || $typed eq '';
    # Each hash has beside it an index, a keyed hash of the password, which
    # finds the one member the typed password can be; only that member's
    # hash is checked, so a wrong password costs one check however many
    # members there are.
    my $index = PasswordIndex($typed);
    return (0, '') if $index eq '';
    foreach my $line (@lines) {
        my @fields = split /\t/, $line, -1;
        next unless defined $fields[$x] && $fields[$x] eq $index;
        return (0, '') unless Matches($typed, $fields[$p]);
        my $id = ($i >= 0 && defined $fields[$i]) ? $fields[$i] : '';
        return (1, $id);
    }
    return (0, '');
}

# The index of a password in the member file: an HMAC of it under the
# survey's login key ('' when the key or Digest::SHA is missing). The prefix
# keeps it apart from the tokens of respondent IDs, made with the same key.
sub PasswordIndex {
    my ($typed) = @_;
    return '' unless $login_key =~ /^[0-9a-f]{32,}$/ && eval { require Digest::SHA; 1 };
    return Digest::SHA::hmac_sha256_hex("member password:$typed", $login_key);
}

# A field of the member file's first line, by the rule the generator uses
# too: the field whose name, blanks around it trimmed, is the wanted name in
# any letter case; failing that, the field of that number (from 1). -1 when
# there is none, or when two fields have the name (which the generator
# refuses).
sub Column {
    my ($header, $wanted) = @_;
    $wanted = '' unless defined $wanted;
    $wanted =~ s/^ +| +$//g;
    return -1 if $wanted eq '' || $wanted eq '0';
    my @named = grep { my $name = $header->[$_]; $name =~ s/^ +| +$//g; lc($name) eq lc($wanted) } 0 .. $#$header;
    return @named == 1 ? $named[0] : -1 if @named;
    return $wanted - 1 if $wanted =~ /^[0-9]+$/ && $wanted >= 1 && $wanted <= @$header;
    return -1;
}

# The survey starts at its loader page, which then sends its form to the
# survey's server script, so the respondent ID and its token travel with the
# first page.
sub StartSurvey {
    my ($id) = @_;
    $id = NewId() unless $id =~ /^[A-Za-z0-9_.\@-]{1,40}$/;
    my $token = LoginToken($id);
    Page('Login', 'This server cannot start the survey: the login key or Perl\'s Digest::SHA is missing.')
      if $token eq '';
    my $folder = PageFolder();
    my $text;
    if ($folder ne '' && open(my $in, '<', $folder . $base_name . '_start.htm')) { binmode $in; local $/; $text = <$in>; close $in; }
    # The start page read here carries the token; a copy fetched from the
    # web folder could not, and its answers would be refused.
    Page('Login', 'The first page of the survey is missing on the server.') unless defined $text;
    $text =~ s/var submit_method = "0";/var submit_method = "1";/;
    my $field = '<input type="hidden" name="Respondent_ID" value="' . Html($id) . "\">\r\n"
      . '<input type="hidden" name="login_token" value="' . Html($token) . "\">\r\n";
    my $at = index($text, '<!-- Orvalis for Windows -->');
    $at = index($text, '</form>') if $at < 0;
    Page('Login', 'The first page of the survey cannot carry the login.') if $at < 0;
    substr($text, $at, 0) = $field;
    $text =~ s{\./\./\./}{$web_folder_url}g if $web_folder_url ne '';
    print "Content-Type: text/html\r\n\r\n", $text;
}
